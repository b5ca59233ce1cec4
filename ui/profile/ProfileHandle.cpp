/*
 * Ties an HTML profile window to one profile runner. PostConstruct subscribes to the application's
 * sources and sets up the observers and the shared selection; MSetSolutionDoProfileSync then binds
 * a runner by weak pointer and subscribes to it and its jobs. Once the page has loaded,
 * MOnDocumentComplete settles which interface version it speaks, and CallPageFunction,
 * GetPageObjectID and GetPageSeverity shape their output by that number, so versioned calls made
 * earlier send nothing. The runner is reached through Runner(), which answers null once it has
 * gone. Commands arrive in MSetUserCommand and either act on the window or the settings or are
 * forwarded.
 */
#include "ui/profile/ProfileHandle.h"

#include "engine/documents/ProfileDocuments.h"
#include "engine/job/Job.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/TimeObserver.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/TraceMessages.h"
#include "platform/Text.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/menus/MenuKeys.h"
#include "ui/profile/ProfileFailure.h"
#include "ui/profile/ProfileFrame.h"
#include "ui/profile/ProfileGroupItemSelection.h"
#include "ui/rest/PageNotifications.h"

QV_REGISTER_CLASS(CProfileHandle)
QV_REGISTER_METHOD(CProfileHandle, OnCWndDestroyed)
QV_REGISTER_METHOD(CProfileHandle, OnDocumentComplete)
QV_REGISTER_METHOD(CProfileHandle, SetSolutionDoProfileSync)
QV_REGISTER_METHOD(CProfileHandle, GetProfileSolution)
QV_REGISTER_METHOD(CProfileHandle, GetDoProfileSyncSolution)
QV_REGISTER_METHOD(CProfileHandle, GetProfile)
QV_REGISTER_METHOD(CProfileHandle, SetUserCommand)
QV_REGISTER_METHOD(CProfileHandle, GetUserCommandStatus)
QV_REGISTER_METHOD(CProfileHandle, OnRefresh)

namespace {

// The options that reload the page take the handler localisation changes have.
[[maybe_unused]] const bool g_reloadingOptions = [] {
  // Runs during static initialisation for its effect on the method map; the returned bool merely
  // gives the variable a value to be initialised with.
  for (const CID& key :
       {M_OnItemsPerPageChanged, M_OnShowFullFileNameChanged, M_OnCollapseFileNameChanged})
    CProfileHandle::StaticMethodMap().Register(
        key, static_cast<MethodHandler>(&CWndHandle::MOnLocalizationChanged));
  return true;
}();

// The application's device manager, found by its class key.
constexpr CID C_CDeviceManager("C_CDeviceManager");
constexpr CID M_OnDeviceArrival("M_OnDeviceArrival");
constexpr CID M_OnDeviceRemove("M_OnDeviceRemove");

// Commands the window itself always has.
constexpr CID kAlwaysAvailable[] = {
    MENU_FILE_POPUP,
    MENU_EDIT_POPUP,
    MENU_VIEW_POPUP,
    MENU_ASSOCIATION_POPUP,
    MENU_LANGUAGE_POPUP,
    MENU_HELP_POPUP,
    COMMAND_REFRESH,
    MENU_LANGUAGE,
    MENU_SKIN,
};

// The result can be null, so callers test Peek() before they use the object.
template <typename T>
CTTPtr<T> NewObject() {
  return CTTPtr<T>(CreateObjectByClassKey(T::ClassKey()));
}

// A command key of the call; the null key (reported) for anything else.
CID CommandOf(const DaValueList& in, const char* method) {
  const DaValue command = in.LookupByKey(PR_Def);
  if (!command.IsKey() || command.GetKey().IsNull()) {
    qv::FailInProfileWindow(method);
    return NullCID;
  }
  return command.GetKey();
}

}  // namespace

void qv::FailInProfileWindow(const char* method) {
  QV_GENERAL_ERROR(Concatenated("ProfileWindow: CProfileHandle::", method).c_str());
}

CProfileHandle::~CProfileHandle() = default;

// The base goes first, and an error pending after it ends the method before any subscription is
// made. A missing settings object, option, observer or selection is reported and ends it as well:
// what was set up before that point stays, and the later steps are left out.
void CProfileHandle::PostConstruct() {
  CHtmlFrameHandle::PostConstruct();
  if (HasPendingError()) return;
  m_nPageVersionMajor = 0;
  m_DaDefaultWidth = 900;
  m_DaDefaultHeight = 640;
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek()) {
    qv::FailInProfileWindow("PostConstruct");
    return;
  }
  // Each option tells "M_On<name>Changed".
  const std::pair<COptionNode*, CID> options[] = {
      {settings->ItemsPerPage.Peek(), M_OnItemsPerPageChanged},
      {settings->ShowFullFileName.Peek(), M_OnShowFullFileNameChanged},
      {settings->CollapseFileName.Peek(), M_OnCollapseFileNameChanged},
      {settings->ShowBanner.Peek(), M_OnShowBannerChanged},
      {settings->ShowEventsInProfile.Peek(), M_OnShowEventsInProfileChanged},
  };
  for (const auto& [option, event] : options) {
    if (!option) {
      qv::FailInProfileWindow("PostConstruct");
      return;
    }
    AddEventHandler(option, event, this);
  }
  // The device manager and the trace list are the application's; a window
  // opened without them (a test's, a tool's) shows no device or log events.
  if (CFunc* devices = LookupGlobalObject(C_CDeviceManager).GetPtr(); IsAliveObject(devices)) {
    AddEventHandler(devices, M_OnDeviceArrival, this);
    AddEventHandler(devices, M_OnDeviceRemove, this);
  }
  m_spUpdateAfterRemoveObserver = NewObject<CGroupTimeObserver>();
  m_spCountersObserver = NewObject<CGroupTimeObserver>();
  m_spStatusBarObserver = NewObject<CTimeObserver>();
  m_spProgressBarObserver = NewObject<CTimeObserver>();
  const std::pair<CTimeObserver*, CID> observers[] = {
      {m_spUpdateAfterRemoveObserver.Peek(), M_UpdateAfterRemove},
      {m_spCountersObserver.Peek(), M_RefreshCounters},
      {m_spStatusBarObserver.Peek(), M_RefreshStatusBar},
      {m_spProgressBarObserver.Peek(), M_RefreshProgressBar},
  };
  // Initialize ties each observer to this window and to the method it is to invoke. The null test
  // comes first, so a failed creation and a failed binding share one report.
  for (const auto& [observer, method] : observers) {
    if (!observer || !observer->Initialize(this, method)) {
      qv::FailInProfileWindow("PostConstruct");
      return;
    }
  }
  // A second window shares the first one's selection, which redraws the
  // first while that lives; a selection left by a closed window is taken over.
  m_spGroupItemSelection =
      CTTPtr<CProfileGroupItemSelection>(LiveObjectOf(LookupGlobalObject(C_CGroupItemSelection)));
  if (!m_spGroupItemSelection.Peek()) {
    m_spGroupItemSelection = NewObject<CProfileGroupItemSelection>();
    if (!m_spGroupItemSelection.Peek()) {
      qv::FailInProfileWindow("PostConstruct");
      return;
    }
    // Published under the global key so that a window opened later finds this object instead of
    // making another.
    SetGlobalObject(C_CGroupItemSelection, DaValue(CSPtr(m_spGroupItemSelection.Peek())));
  }
  // A newly made selection has no owner yet, so this window becomes its redraw target as well.
  if (!m_spGroupItemSelection->HasLiveOwner())
    m_spGroupItemSelection->SetOwner(this, M_RedrawSelectedCollections);
  if (CTraceMessages* trace = FindTraceMessages()) {
    AddEventHandler(trace, M_OnNewTraceItem, this);
    AddEventHandler(trace, M_OnRemoveTraceItem, this);
  }
}

// The global entry is cleared only by the window that owns the selection; a window that merely
// shares it drops its own reference and leaves the entry in place. The ownership test has to
// precede the release of m_spGroupItemSelection, which it reads.
void CProfileHandle::UnregisterObjectID() {
  m_spUpdateAfterRemoveObserver.Release();
  m_spCountersObserver.Release();
  m_spStatusBarObserver.Release();
  m_spProgressBarObserver.Release();
  // The next window makes a selection of its own.
  if (m_spGroupItemSelection.Peek() && m_spGroupItemSelection->IsOwnedBy(this))
    SetGlobalObject(C_CGroupItemSelection, DaValue());
  m_spGroupItemSelection.Release();
  CHtmlFrameHandle::UnregisterObjectID();
}

bool CProfileHandle::GetPagePath(std::string& path) { return SkinPagePath("profile.htm", path); }

void CProfileHandle::CreateCWnd() {
  auto frame = std::make_unique<CProfileFrame>(CWPtr(this));
  // Taken before the move, because `frame` is empty once ownership has passed to SetPWnd.
  // CreateFrame has to wait until the frame is installed.
  CProfileFrame* made = frame.get();
  if (!SetPWnd(std::move(frame))) {
    AddErrorMessage("Cannot create window object");
    return;
  }
  made->CreateFrame();
}

// The weak pointer is resolved anew on each call and checked for life and kind, so a runner that
// has gone or was not set reads as null. Call this again rather than keep the pointer beyond a
// handler.
CSlnDoProfileSync* CProfileHandle::Runner() const {
  CFunc* runner = m_SlnDoProfileSyncWPtr.Get();
  return IsAliveObject(runner) ? dynamic_cast<CSlnDoProfileSync*>(runner) : nullptr;
}

CSlnDoAssocSync* CProfileHandle::SelectedJob() const {
  CSlnDoProfileSync* runner = Runner();
  CTTPtr<CSlnDoAssocSync> job =
      runner ? runner->GetActiveAssociationByDefault() : CTTPtr<CSlnDoAssocSync>();
  // Without a runner `job` is null, so this returns null then too. The fallback below is reached
  // just when there is a document but no active job.
  if (job.Peek() || !runner || !runner->GetProfileDoc()) return job.Peek();
  // The cast gives null for a first element that is not a job.
  return dynamic_cast<CSlnDoAssocSync*>(runner->GetProfileDoc()->GetHead().GetPtr());
}

bool CProfileHandle::Showing() const { return m_bHasWnd != 0 && Runner() != nullptr; }

DaValue CProfileHandle::CallPageDirect(std::string_view name,
                                       const std::vector<DaValue>& arguments) {
  if (!m_bHasWnd) return DaValue();
  DaValueList in, out;
  // Each argument becomes a PR_Def pair of its own, added in the vector's order, and the
  // function's result comes back under the same key in the separate `out` list.
  in.AddPair(PR_JSFunction, NewStringObject(name));
  for (const DaValue& argument : arguments) in.AddPair(PR_Def, argument);
  MSafeCallJScriptInCurrentDoc(in, out);
  return out.LookupByKey(PR_Def);
}

// A notification is dropped, not queued, while the frame, its view or its script host is missing
// or the document is still loading. A page that has just loaded has therefore missed whatever was
// sent before.
void CProfileHandle::NotifyPage(std::string_view name, const std::vector<DaValue>& arguments) {
  CDAHtmlFrameWnd* frame = Frame();
  if (!frame || !frame->m_pHtmlView || !frame->m_pHtmlView->m_bDocumentComplete || !frame->Host())
    return;
  frame->Host()->NotifyScript(frame->Window(), name, arguments);
}

void CProfileHandle::CallPageFunction(std::string_view name,
                                      const std::vector<qv::JsonCallMember>& pairs) {
  if (m_nPageVersionMajor == 1) {
    std::vector<DaValue> values;
    for (const qv::JsonCallMember& pair : pairs) {
      // Stopping, instead of skipping the null object, keeps the positions right: for the values
      // 5, null object, 7 the page gets just 5, whereas skipping would deliver 7 as the second
      // argument.
      if (pair.value.IsObject() && !pair.value.GetPtr()) break;
      values.push_back(pair.value);
    }
    NotifyPage(name, values);
  } else if (m_nPageVersionMajor == 2) {
    const std::string text = qv::FormatJsonMethodCall(name, pairs);
    // The name and the members travel inside the text, which is the gate function's single
    // argument. An empty text is not sent.
    if (!text.empty()) NotifyPage(qv::kClientGate, {NewStringObject(text)});
  }
}

CID CProfileHandle::GetPageObjectID(CFunc* object) const {
  if (!IsAliveObject(object)) return NullCID;
  if (m_nPageVersionMajor == 2) {
    const qv::IJob* job = qv::LiveJob(object);
    return job ? job->JobID() : NullCID;
  }
  // This run-time ID is the one JobOfPageId turns back into an object with IDToFunc.
  if (m_nPageVersionMajor == 1) return CID(CThreadGlobals::Instance().FuncToID(object));
  return NullCID;
}

DaValue CProfileHandle::GetPageSeverity(int64_t severity) const {
  if (m_nPageVersionMajor != 2) return DaValue(severity);
  // The limits are inclusive and tested from the top: 7000 gives "err", 6999 and 5000 give "warn",
  // 4999 gives "info".
  return NewStringObject(severity >= 7000 ? "err" : severity >= 5000 ? "warn" : "info");
}

CSlnDoAssocSync* CProfileHandle::JobOfPageId(const DaValue& id) const {
  std::string text;
  // An ID is written as 32 hexadecimal digits, so text of any other length is refused before the
  // conversion.
  if (!GetStringObjectText(id, text) || text.size() != 32) return nullptr;
  const CID key = HexStrToID(text, true);
  // The registry finds an object of whatever kind, from whatever profile; JobOfProfile decides
  // whether it is a job this window may act on.
  return key.IsNull() ? nullptr
                      : JobOfProfile(CThreadGlobals::Instance().IDToFunc(key.Bytes()).Get());
}

CSlnDoAssocSync* CProfileHandle::JobOfProfile(CFunc* object) const {
  CSlnDoProfileSync* runner = Runner();
  auto* job = IsAliveObject(object) ? dynamic_cast<CSlnDoAssocSync*>(object) : nullptr;
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  // Looking the job up by its own ID and comparing the pointers is what keeps out jobs of other
  // profiles: should another profile hold a job with an equal ID, the lookup would give this
  // profile's object and the comparison would fail.
  if (!job || !profile || profile->GetAssocByID(job->JobID()).Peek() != job) return nullptr;
  return job;
}

void CProfileHandle::MOnDocumentComplete(DaValueList&, DaValueList&) {
  // Asked through CallPageDirect because that works before a version is known and waits for the
  // answer.
  const DaValue answer = CallPageDirect(qv::kClientGate, {});
  // Version 1.0 is assumed before the answer is examined, so a page that gives no text or an empty
  // one is spoken to through Ext functions. A readable answer replaces both numbers.
  m_nPageVersionMajor = 1;
  m_nPageVersionMinor = 0;
  std::string text;
  if (!GetStringObjectText(answer, text) || text.empty()) return;
  const qv::PageInterfaceVersion version = qv::ReadPageInterfaceVersion(text);
  m_nPageVersionMajor = version.major;
  m_nPageVersionMinor = version.minor;
}

void CProfileHandle::MOnCWndDestroyed(DaValueList& in, DaValueList& out) {
  // Holds a reference for the whole method, since the base handling or the change to the map could
  // drop the last other one while `this` is still in use.
  const CSPtr held(this);
  CWndHandle::MOnCWndDestroyed(in, out);
  const ScopedReportingContext context;
  auto* windows = FindGlobalObject<CAllProfileWnds>();
  if (!windows) return;
  DaValue mine;
  // The walk just notes the key, and the entry is changed afterwards, so the map is not modified
  // while a position in it is in use. Should several entries name this window, the last one
  // visited counts.
  for (auto position = windows->GetStartPosition(); position;) {
    DaValue profile, window;
    windows->GetNextAssoc(position, profile, window);
    if (window.IsObject() && window.GetPtr() == this) mine = profile;
  }
  // The profile keeps its entry in the map, with the null key where the window was.
  if (mine.IsNotNull()) windows->LSet(mine, DaValue(NullCID));
}

void CProfileHandle::MSetSolutionDoProfileSync(DaValueList& in, DaValueList&) {
  // Has to come before the weak pointer is overwritten, because Unsubscribe finds the old runner
  // through that pointer. A parameter that is no object leaves the window without a runner.
  Unsubscribe();
  const DaValue runner = in.LookupByKey(PR_Def);
  m_SlnDoProfileSyncWPtr = CWPtr(runner.IsObject() ? runner.GetPtr() : nullptr);
  if (CSlnDoProfileSync* bound = Runner()) {
    // The list has to match the one in Unsubscribe: an event added just here would still reach
    // this window from the old runner after another one is bound.
    for (const CID& event : {M_OnAssocStatusAttributeChange, M_OnSyncProfileChanged,
                             M_OnNewProfileUserMessage, M_OnNewJobCreated, M_OnJobSelected,
                             M_OnJobDeleted, M_OnJobsReordered, M_OnSyncGroupChanged}) {
      AddEventHandler(bound, event, this);
      // An error ends the binding at once, without the remaining events and without the
      // profile-changed call at the end.
      if (HasPendingError()) return;
    }
    CSlnRoot* root = CSlnRoot::Find();
    if (!root) {
      qv::FailInProfileWindow("MSetSolutionDoProfileSync");
      return;
    }
    AddEventHandler(root, M_OnPauseStatusChanged, this);
    CTTPtr<CSyncProfileDoc> document(bound->GetProfileDoc());
    if (document.Peek())
      ForEachElement<qv::IJob>(document, [&](qv::IJob* job) { AttachAssocEvents(&job->Object()); });
  }
  // Reached with or without a runner, so the page of an open window hears of an unbinding too.
  InvokeNoParams(this, M_OnSyncProfileChanged);
}

void CProfileHandle::Unsubscribe() {
  CSlnDoProfileSync* bound = Runner();
  if (!bound) return;
  for (const CID& event : {M_OnAssocStatusAttributeChange, M_OnSyncProfileChanged,
                           M_OnNewProfileUserMessage, M_OnNewJobCreated, M_OnJobSelected,
                           M_OnJobDeleted, M_OnJobsReordered, M_OnSyncGroupChanged})
    RemoveEventHandler(bound, event, this);
  if (CSlnRoot* root = CSlnRoot::Find()) RemoveEventHandler(root, M_OnPauseStatusChanged, this);
  CTTPtr<CSyncProfileDoc> document(bound->GetProfileDoc());
  if (!document.Peek()) return;
  ForEachElement<qv::IJob>(document, [&](qv::IJob* job) {
    RemoveEventHandler(&job->Object(), M_OnJobRenamed, this);
    RemoveEventHandler(&job->Object(), M_OnAssocStoped, this);
  });
}

void CProfileHandle::MGetProfileSolution(DaValueList&, DaValueList& out) {
  // The answer is weak, so a caller that keeps it does not keep the runner alive. Without a runner
  // `out` stays untouched.
  if (CSlnDoProfileSync* runner = Runner()) out.SetDef(DaValue::Weak(runner));
}

void CProfileHandle::MGetDoProfileSyncSolution(DaValueList& in, DaValueList& out) {
  MGetProfileSolution(in, out);
}

void CProfileHandle::MGetProfile(DaValueList& in, DaValueList& out) {
  // The method's key travels in the parameter list, as the forwarding in MSetUserCommand shows, so
  // passing the caller's lists on repeats the same call on the runner and its answer lands
  // directly in `out`.
  if (CSlnDoProfileSync* runner = Runner()) Invoke(runner, in, out);
}

void CProfileHandle::MSetUserCommand(DaValueList& in, DaValueList&) {
  const CID command = CommandOf(in, "MSetUserCommand");
  CSlnDoProfileSync* runner = Runner();
  // The runner is required for every command, also for refresh, language and skin, which do not
  // use it.
  if (command.IsNull() || !runner) return;
  if (command == COMMAND_REFRESH) {
    if (CDAHtmlFrameWnd* frame = Frame(); frame && frame->m_pHtmlView)
      frame->m_pHtmlView->Refresh();
    return;
  }
  if (command == MENU_LANGUAGE || command == MENU_SKIN) {
    // One path serves both commands; `language` picks the error text and the option, Culture or
    // Skin. The value has to be text, and a SetValue result of 0 is reported as a failure.
    const bool language = command == MENU_LANGUAGE;
    const DaValue value = in.LookupByKey(PR_Value);
    if (!value.IsNotNull()) {
      AddErrorMessage(language ? "Parameter MENU_LANGUAGE is not supplied"
                               : "Parameter MENU_SKIN is not supplied");
      return;
    }
    std::string text;
    CTTPtr<CAppSettings> settings = GetAppSettings(false);
    if (!settings.Peek() || !GetStringObjectText(value, text)) {
      qv::FailInProfileWindow("MSetUserCommand");
      return;
    }
    COptionNode* option = language ? settings->Culture.Peek() : settings->Skin.Peek();
    if (!option || option->SetValue(text) == 0) qv::FailInProfileWindow("MSetUserCommand");
    return;
  }
  // A new list carries just the command, so the caller's other parameters, such as PR_Value, do
  // not reach the runner, and whatever it answers is dropped.
  DaValueList forward, ignored;
  forward.AddPair(PR_Def, DaValue(command));
  forward.Add(M_SetProfileUserCommand);
  Invoke(runner, forward, ignored);
}

void CProfileHandle::MGetUserCommandStatus(DaValueList& in, DaValueList& out) {
  const CID command = CommandOf(in, "MGetUserCommandStatus");
  if (command.IsNull()) return;
  // Answered before the runner is looked up, so these entries have status 1 even while no profile
  // is bound.
  for (const CID& always : kAlwaysAvailable)
    if (command == always) {
      out.SetDef(DaValue(int64_t{1}));
      return;
    }
  CSlnDoProfileSync* runner = Runner();
  if (!runner) return;
  const DaValue status = InvokeGet1(runner, M_GetUserCommandStatus, DaValue(command));
  // A null status leaves `out` without an answer, the same as when there is no runner.
  if (status.IsNotNull()) out.SetDef(status);
}

void CProfileHandle::MOnRefresh(DaValueList&, DaValueList&) { RefreshWindow(); }
