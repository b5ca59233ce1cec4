/*
 * Runs the window that searches the messages of one job. MCreateCWnd comes first: it stores the
 * job and the sender, fetches the job's find criterion and makes the duplicate that the form
 * edits. MFind copies the form's values back into the criterion and attaches the job's find view
 * to its messages; the view does the filtering and holds the result. The methods for count, link
 * and clearing therefore ask the view and keep no state here. The page is told through
 * CallPageFunction when the form changes or the caption needs redrawing.
 */
#include "ui/options/FindSyncItemHandle.h"

#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessagesOrderMap.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "settings/localisation/LocText.h"
#include "settings/options/FileMaskNode.h"
#include "ui/options/NodeOperations.h"
#include "ui/options/OptionComparison.h"

QV_REGISTER_CLASS(CFindSyncItemHandle)
QV_REGISTER_METHOD(CFindSyncItemHandle, CreateCWnd)
QV_REGISTER_METHOD(CFindSyncItemHandle, OnCWndDestroyed)
QV_REGISTER_METHOD(CFindSyncItemHandle, OnDocumentComplete)
QV_REGISTER_METHOD(CFindSyncItemHandle, IsChangedNode)
QV_REGISTER_METHOD(CFindSyncItemHandle, GetOptionTreeRoot)
QV_REGISTER_METHOD(CFindSyncItemHandle, OnFile_TimeStringChanged)
QV_REGISTER_METHOD(CFindSyncItemHandle, OnCopyNodeChanged)
QV_REGISTER_METHOD(CFindSyncItemHandle, Find)
QV_REGISTER_METHOD(CFindSyncItemHandle, ClearResult)
QV_REGISTER_METHOD(CFindSyncItemHandle, GetCountCaption)
QV_REGISTER_METHOD(CFindSyncItemHandle, GetCaption)
QV_REGISTER_METHOD(CFindSyncItemHandle, GoToFindResults)
QV_REGISTER_METHOD(CFindSyncItemHandle, IsClearResult)
QV_REGISTER_METHOD(CFindSyncItemHandle, IsLink)
QV_REGISTER_METHOD(CFindSyncItemHandle, KeyPressed)
QV_REGISTER_METHOD(CFindSyncItemHandle, SetNodeValue)

namespace {

constexpr int32_t kFindWindowWidth = 600;
constexpr int32_t kFindWindowHeight = 300;
constexpr int64_t kEnterKey = 13;

// A missing criterion gives an empty pointer, so callers test the result alone.
COptionNodePtr FilterOf(COptionNode* criterion) {
  return criterion ? GetFileMaskNode(criterion) : COptionNodePtr();
}

}  // namespace

void CFindSyncItemHandle::PostConstruct() {
  CHtmlFrameHandle::PostConstruct();
  m_DaDefaultWidth = kFindWindowWidth;
  m_DaDefaultHeight = kFindWindowHeight;
}

void CFindSyncItemHandle::UnregisterObjectID() {
  // The callback was made for this object by InitializeOption, so it is given up before the base
  // class takes the object's identifier away.
  ReleaseFuncCallback(m_spOnClickAdvancedFilter);
  CHtmlFrameHandle::UnregisterObjectID();
}

void CFindSyncItemHandle::RefreshWindow() {
  // The texts are renewed first, so that the refreshed window shows them in the current language.
  // A refresh before MCreateCWnd has made the copy skips this step.
  if (m_spCriterionCopy.Peek()) m_spCriterionCopy->LocalizeRecursive();
  CHtmlFrameHandle::RefreshWindow();
}

std::string CFindSyncItemHandle::Caption() const {
  // The job is looked up directly instead of through Job(), which reports an error: a window whose
  // job has been deleted still needs a title and falls back to the general one.
  auto* job = dynamic_cast<CSlnDoAssocSync*>(LiveCast<CFunc>(m_DaJob.GetPtr()));
  return job ? GetLocText1(CID("find_job_caption"), job->GetAssocName()) : GetLocText(CID("find_menu_caption"));
}

CSPtr CFindSyncItemHandle::GetWindowTitle() {
  return NewStringObject(qv::Concatenated(Caption(), " - ", CThreadGlobals::Instance().ApplicationName()));
}

void CFindSyncItemHandle::MGetCaption(DaValueList&, DaValueList& out) { out.SetDef(NewStringObject(Caption())); }

bool CFindSyncItemHandle::GetPagePath(std::string& path) { return SkinPagePath("find.htm", path); }

CSlnDoAssocSync* CFindSyncItemHandle::Job(const char* place) const {
  auto* job = dynamic_cast<CSlnDoAssocSync*>(LiveCast<CFunc>(m_DaJob.GetPtr()));
  if (!job) QV_GENERAL_ERROR(place);
  return job;
}

CUserMessagesOrderMap* CFindSyncItemHandle::FindView(const char* place) const {
  CSlnDoAssocSync* job = Job(place);
  auto* view = job ? dynamic_cast<CUserMessagesOrderMap*>(job->m_FindMessagesOrderPtr.Get()) : nullptr;
  // Reported only for a job without a view; a missing job has already been reported by Job().
  if (job && !view) QV_GENERAL_ERROR(place);
  return view;
}

// The filter comes from the copy the form edits, not from the criterion the last search used.
COptionNodePtr CFindSyncItemHandle::FormFilter() const { return FilterOf(m_spCriterionCopy.Peek()); }

void CFindSyncItemHandle::MCreateCWnd(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CFindSyncItemHandle::MCreateCWnd";
  DaValue job, sender;
  if (!RequiredParameter(in, PR_Def, "PR_Def", job) ||
      !RequiredParameter(in, PR_Sender, "PR_Sender", sender))
    return;
  m_DaSender = sender;
  // Both must be objects: the job is what gets searched, and the sender later receives the results
  // in MGoToFindResults.
  if (!m_DaSender.IsObject() || !job.IsObject()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Held weakly: a job deleted meanwhile is no job to search. The window's
  // title names it.
  m_DaJob = DaValue::Weak(job.GetPtr());
  CreateCWnd();
  if (HasPendingError()) return;
  auto* searched = dynamic_cast<CSlnDoAssocSync*>(job.GetPtr());
  // A job of another class and a job without a criterion both end as null here and share the
  // report below.
  m_spFindCriterion = CTTPtr<COptionNode>(
      searched ? dynamic_cast<COptionNode*>(searched->GetFindCriterion().Get()) : nullptr);
  if (!m_spFindCriterion.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Editing a duplicate leaves the job's criterion untouched until MFind copies the values back.
  // It also gives MIsChangedNode two versions to compare.
  m_spCriterionCopy = CTTPtr<COptionNode>(
      qv::OptionNodeOf(DaValue::Duplicate(DaValue::Strong(m_spFindCriterion.Peek()))));
  if (!m_spCriterionCopy.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  InitializeOption();
}

void CFindSyncItemHandle::InitializeOption() {
  constexpr const char* kPlace = "CFindSyncItemHandle::InitializeOption";
  CApplicationConstantDefinition* constants = qv::options::DateConstants();
  if (!constants) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  qv::options::SetupModificationTimeFields(this, m_spCriterionCopy.Peek(), constants);
  // Releases the callback of an earlier run, so that calling this method again does not leave one
  // behind.
  ReleaseFuncCallback(m_spOnClickAdvancedFilter);
  m_spOnClickAdvancedFilter = NewFuncCallback<&CFindSyncItemHandle::OnAdvancedFilterButtonClick>(this);
  COptionNodePtr button;
  if (!qv::options::CreateAdvancedButton(button, FormFilter().Peek())) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  button->SetClickHandler(m_spOnClickAdvancedFilter.Get());
  // Follows the setup of the date fields and the button, so that whatever they put into the copy
  // gets its texts as well.
  m_spCriterionCopy->LocalizeRecursive();
  // The event is named and its handler added last, so that on the first run the changes made
  // during setup do not reach MOnCopyNodeChanged.
  m_spCriterionCopy->m_cidChangeEvent = M_OnCopyNodeChanged;
  AddEventHandler(m_spCriterionCopy.Peek(), M_OnCopyNodeChanged, this);
}

void CFindSyncItemHandle::OnAdvancedFilterButtonClick(DaValueList& in, DaValueList&) {
  qv::options::OnAdvancedFilterButtonClick(this, in);
}

void CFindSyncItemHandle::MOnCWndDestroyed(DaValueList& in, DaValueList& out) {
  LeaveGlobalMap(this, ClassKey(), in, out);
}

void CFindSyncItemHandle::MOnDocumentComplete(DaValueList&, DaValueList&) {
  // Puts the focus on the filter as soon as the page has loaded. Without a copy there is no filter
  // yet, and the page is left alone.
  if (const COptionNodePtr filter = FormFilter(); filter.Peek())
    qv::options::CallPageFunction(this, "ExtFocusToNode", {DaValue::Weak(filter.Peek())});
}

void CFindSyncItemHandle::MIsChangedNode(DaValueList&, DaValueList& out) {
  const COptionNodePtr searched = FilterOf(m_spFindCriterion.Peek());
  const COptionNodePtr form = FormFilter();
  // With either side missing no answer is set, which differs from the 0 that means "unchanged".
  if (!searched.Peek() || !form.Peek()) return;
  // 0 stands for equal options. Typing a new mask turns the answer to 1, and a search, which
  // copies the form back, is meant to bring it to 0 again.
  out.SetDef(qv::options::SameOptions(searched.Peek(), form.Peek()) ? 0 : 1);
}

void CFindSyncItemHandle::MGetOptionTreeRoot(DaValueList&, DaValueList& out) {
  const COptionNodePtr filter = FormFilter();
  out.SetDef(filter.Peek() ? DaValue::Weak(filter.Peek()) : DaValue());
}

void CFindSyncItemHandle::MOnFile_TimeStringChanged(DaValueList& in, DaValueList&) {
  qv::options::OnFileTimeStringChanged(in.LookupByKey(PR_Sender));
}

void CFindSyncItemHandle::MOnCopyNodeChanged(DaValueList&, DaValueList&) {
  qv::options::CallPageFunction(this, "ExtModificationNode", {});
}

void CFindSyncItemHandle::MFind(DaValueList&, DaValueList&) {
  constexpr const char* kPlace = "CFindSyncItemHandle::MFind";
  // Must precede the attaching below: the view filters by the job's criterion, and without this
  // copy it would search with the values of the previous run.
  if (m_spFindCriterion.Peek() && m_spCriterionCopy.Peek())
    m_spFindCriterion->CopyValuesByName(m_spCriterionCopy.Peek());
  CSlnDoAssocSync* job = Job(kPlace);
  // FindView is skipped without a job, as it would report the same missing job again.
  CUserMessagesOrderMap* view = job ? FindView(kPlace) : nullptr;
  if (!view) return;
  // Detaching, sorting and attaching all work on the view, so it is held until they are done.
  const CSPtr held(view);
  // An attached view still shows the previous result. Detaching first makes the new attachment go
  // through the messages afresh with the changed criterion.
  if (view->IsAttached()) view->DetachFromMap();
  // A sorting left over from the previous result is reset with null keys while the view is
  // detached, before new messages come in.
  if (view->SortCriterion()) view->CreateSortingCriterionByID(NullCID, NullCID);
  // The view's generator keeps the messages whose items match the criterion.
  view->AttachToMap(CSPtr(job->m_UserMessagesPtr.Peek()));
}

void CFindSyncItemHandle::MClearResult(DaValueList&, DaValueList&) {
  CUserMessagesOrderMap* view = FindView("CFindSyncItemHandle::MClearResult");
  // Ends the result by detaching the view; the criterion and the form keep their values, so the
  // same search can be repeated.
  if (view && view->IsAttached()) view->DetachFromMap();
}

void CFindSyncItemHandle::MIsClearResult(DaValueList&, DaValueList& out) {
  // Tells whether a search is in place, not whether it found something: a search without hits
  // gives 1 here and 0 in MIsLink.
  if (CUserMessagesOrderMap* view = FindView("CFindSyncItemHandle::MIsClearResult"))
    out.SetDef(view->IsAttached() ? 1 : 0);
}

void CFindSyncItemHandle::MIsLink(DaValueList&, DaValueList& out) {
  if (CUserMessagesOrderMap* view = FindView("CFindSyncItemHandle::MIsLink"))
    out.SetDef(view->GetCount() > 0 ? 1 : 0);
}

void CFindSyncItemHandle::MGetCountCaption(DaValueList&, DaValueList& out) {
  CUserMessagesOrderMap* view = FindView("CFindSyncItemHandle::MGetCountCaption");
  if (!view) return;
  const int64_t count = view->GetCount();
  // Twelve hits give the "find_match_count" text with "12" put in. No hits give the
  // "find_match_null" text, and a view that has not been searched yet with a count of 0 gives the
  // same.
  out.SetDef(NewStringObject(count > 0
                                 ? GetLocText1(CID("find_match_count"), qv::Int64ToString(count))
                                 : GetLocText(CID("find_match_null"))));
}

void CFindSyncItemHandle::MGoToFindResults(DaValueList&, DaValueList&) {
  constexpr const char* kPlace = "CFindSyncItemHandle::MGoToFindResults";
  // The sender may have been deleted while this window stayed open, so it is checked before each
  // use.
  CFunc* sender = LiveCast<CFunc>(m_DaSender.GetPtr());
  if (!sender) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  CUserMessagesOrderMap* view = FindView(kPlace);
  if (!view) return;
  // The sender receives the view's identifier rather than a pointer and has to look the view up
  // itself.
  const CID id(CThreadGlobals::Instance().FuncToID(view));
  Invoke1(sender, M_ShowCollection, PR_Def, DaValue(id));
}

void CFindSyncItemHandle::MKeyPressed(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CFindSyncItemHandle::MKeyPressed";
  const DaValue key = in.LookupByKey(PR_Value);
  // Other keys leave here silently, so the error below can arise for Enter alone.
  if (!key.IsInteger() || key.GetInt() != kEnterKey) return;
  const DaValue named = in.LookupByKey(PR_Def);
  std::string text;
  // The input's identifier may arrive as a key or as hexadecimal text; anything else becomes the
  // null identifier and is reported below.
  const CID id = named.IsKey()                      ? named.GetKey()
                 : GetStringObjectText(named, text) ? HexStrToID(text, true)
                                                    : NullCID;
  CFunc* object = id.IsNull() ? nullptr : CThreadGlobals::Instance().IDToFunc(id.Bytes()).Get();
  if (!LiveCast<CFunc>(object)) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Enter in the mask searches; in any other input it does nothing.
  if (object != FormFilter().Peek()) return;
  // The search and the page call run further code that could release this window, so it holds
  // itself until both are done.
  const CSPtr held(this);
  InvokeNoParams(this, M_Find);
  // Comes after the search, so that the caption is drawn from the new result.
  qv::options::CallPageFunction(this, "ExtRefreshCaption", {});
}

void CFindSyncItemHandle::MSetNodeValue(DaValueList& in, DaValueList& out) {
  qv::options::OnSetNodeValue(this, in, out);
}
