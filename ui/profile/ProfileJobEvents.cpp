// The profile window's handlers of the runner's and the jobs' events, which
// tell the page what changed, and the job actions the page, the menus and
// the toolbar ask for.
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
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
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AssociationSettings.h"
#include "ui/menus/CollectionItems.h"
#include "ui/profile/ProfileFailure.h"
#include "ui/profile/ProfileHandle.h"

QV_REGISTER_METHOD(CProfileHandle, OnSyncProfileChanged)
QV_REGISTER_METHOD(CProfileHandle, OnAssocStatusAttributeChange)
QV_REGISTER_METHOD(CProfileHandle, OnNewJobCreated)
QV_REGISTER_METHOD(CProfileHandle, OnJobSelected)
QV_REGISTER_METHOD(CProfileHandle, OnJobDeleted)
QV_REGISTER_METHOD(CProfileHandle, OnJobsReordered)
QV_REGISTER_METHOD(CProfileHandle, OnJobRenamed)
QV_REGISTER_METHOD(CProfileHandle, OnSyncGroupChanged)
QV_REGISTER_METHOD(CProfileHandle, OnAssocStoped)
QV_REGISTER_METHOD(CProfileHandle, OnPauseStatusChanged)
QV_REGISTER_METHOD(CProfileHandle, GetPauseState)
QV_REGISTER_METHOD(CProfileHandle, GetSelectedAssoc)
QV_REGISTER_METHOD(CProfileHandle, SelectAssoc)
QV_REGISTER_METHOD(CProfileHandle, CreateNewJob)
QV_REGISTER_METHOD(CProfileHandle, AskNewAssocName)
QV_REGISTER_METHOD(CProfileHandle, AddSyncFolderToJob)
QV_REGISTER_METHOD(CProfileHandle, RemoveSyncFolderFromJob)
QV_REGISTER_METHOD(CProfileHandle, GetSelectItemMode)
QV_REGISTER_METHOD(CProfileHandle, AnalyseAllCommand)
QV_REGISTER_METHOD(CProfileHandle, SynchronizeAllCommand)
QV_REGISTER_METHOD(CProfileHandle, StopAllCommand)
QV_REGISTER_METHOD(CProfileHandle, GetWaitingQuestion)

using qv::PageNotification;

namespace {

// These three are sent straight through NotifyPage, so the page gets the same function name and
// plain arguments in whichever version it speaks, unlike the notifications that pass through
// Notify.
constexpr char kExtPauseStatusChanged[] = "ExtPauseStatusChanged";
constexpr char kExtAskNewAssocName[] = "ExtAskNewAssocName";
constexpr char kExtActiveAssociationStopped[] = "ExtActiveAssociationStopped";

constexpr CID C_CFindSyncItemHandle("C_CFindSyncItemHandle");

}  // namespace

void CProfileHandle::Notify(PageNotification notification, const std::vector<DaValue>& values) {
  const qv::PageNotificationForm& form = qv::FormOf(notification);
  std::vector<qv::JsonCallMember> pairs;
  // Names and values are paired by position, and the shorter list sets the count: a form of two
  // members given one value sends one pair, and surplus values are left out without a report.
  for (size_t i = 0; i < form.members.size() && i < values.size(); ++i)
    pairs.push_back({form.members[i], values[i]});
  CallPageFunction(form.name, pairs);
}

int CProfileHandle::AttachAssocEvents(CFunc* object) {
  auto* job = dynamic_cast<CSlnDoAssocSync*>(object);
  if (!job) {
    qv::FailInProfileWindow("AttachAssocEvents");
    return 0;
  }
  // The view is made once and kept on the job, so a window that binds to the job later adds its
  // handlers to the same view instead of building another.
  if (!job->m_ProgressMessagesOrderPtr) {
    CTTPtr<CUserMessagesOrderMap> view(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    CTTPtr<CProgressAssociationOrderGenerator> generator(
        CreateObjectByClassKey(CProgressAssociationOrderGenerator::ClassKey()));
    if (!view.Peek() || !generator.Peek()) {
      qv::FailInProfileWindow("AttachAssocEvents");
      return 0;
    }
    job->m_ProgressMessagesOrderPtr = CSPtr(view.Peek());
    // Equal bounds narrow the view to the single severity 1000. The generator gets its settings
    // before FillFromMap receives it, so the filling already works with them; AttachToMap then
    // connects the view to the job's own messages.
    generator->m_nMinSeverity = 1000;
    generator->m_nMaxSeverity = 1000;
    generator->SetJob(DaValue(int64_t{1}));
    view->FillFromMap(CSPtr(generator.Peek()));
    if (!job->m_UserMessagesPtr.Peek()) {
      qv::FailInProfileWindow("AttachAssocEvents");
      return 0;
    }
    view->AttachToMap(CSPtr(job->m_UserMessagesPtr.Peek()));
    if (HasPendingError()) return 0;
  }
  // The status bar is read again once a line has gone, too: read as it is
  // about to go, the line would stay in the bar.
  if (CFunc* view = job->m_ProgressMessagesOrderPtr.Get()) {
    for (const CID& event : {M_OnNewItem, M_OnBeforeRemoveItem, M_OnRemoveItem, M_OnChangeItem})
      AddEventHandler(view, event, this);
  }
  // Unsubscribe and MOnJobDeleted both undo these two subscriptions, so an event added here has to
  // be removed in both places.
  AddEventHandler(job, M_OnJobRenamed, this);
  AddEventHandler(job, M_OnAssocStoped, this);
  return HasPendingError() ? 0 : 1;
}

void CProfileHandle::MOnSyncProfileChanged(DaValueList& in, DaValueList&) {
  if (!m_bHasWnd) return;
  // One event serves two scopes: with a job under PR_SyncAssoc the page is told of that job alone,
  // and without one, as in the parameterless call at the end of MSetSolutionDoProfileSync, that
  // the profile as a whole changed.
  const DaValue job = in.LookupByKey(PR_SyncAssoc);
  if (job.IsObject() && job.GetPtr())
    Notify(PageNotification::ExtOnAssocChanged, {DaValue(GetPageObjectID(job.GetPtr()))});
  else
    Notify(PageNotification::ExtOnProfileChanged, {});
}

void CProfileHandle::MOnAssocStatusAttributeChange(DaValueList& in, DaValueList&) {
  DaValue job, kind;
  if (!RequiredParameter(in, PR_SyncAssoc, "PR_SyncAssoc", job) || !RequiredDef(in, kind)) return;
  if (!kind.IsInteger()) {
    qv::FailInProfileWindow("MOnAssocStatusAttributeChange");
    return;
  }
  // Tested after the parameters, so an attribute kind that is no integer is reported even while no
  // frame is open.
  if (!Frame()) return;
  // The page draws the toolbar's buttons from the job's status it reads;
  // there is no taskbar button to update.
  if (kind.GetInt() == qv::IJob::kAttributeCanSynchronise) {
    // The item selection is dropped just when the attribute now reads 0; a job that has become
    // able to synchronise keeps it. This comes before the notification, so a page that reads the
    // selection in response finds it already cleared.
    qv::IJob* changed = qv::LiveJob(job.GetPtr());
    auto* controller = dynamic_cast<CSlnDoAssocSync*>(job.GetPtr());
    if (changed && controller &&
        changed->GetStatusAttribute(qv::IJob::kAttributeCanSynchronise) == 0) {
      auto* latest = dynamic_cast<CUserMessagesOrderMap*>(
          FindUserMessagesOrderMap(controller->m_UserMessagesPtr.Peek()).GetPtr());
      if (IsAliveObject(latest)) latest->DeselectAllItems();
    }
  }
  Notify(PageNotification::ExtOnStatusAttributeChanged,
         {DaValue(GetPageObjectID(job.GetPtr())), kind});
}

void CProfileHandle::MOnNewJobCreated(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  // The subscription comes first, so that renames and stops are heard from the moment the page
  // knows the job. When it fails, the page is not told of the job at all.
  if (!AttachAssocEvents(job.GetPtr())) return;
  Notify(PageNotification::OnNewJobCreated, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobSelected(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  // The find window shows one job's results: it ends with the selection.
  if (LookupGlobalObject(C_CFindSyncItemHandle).IsNotNull())
    SetGlobalObject(C_CFindSyncItemHandle, DaValue());
  Notify(PageNotification::OnActiveJobChanged, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobDeleted(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  RemoveEventHandler(job.GetPtr(), M_OnJobRenamed, this);
  RemoveEventHandler(job.GetPtr(), M_OnAssocStoped, this);
  // The ID is derived from the job object, and GetPageObjectID gives the null key for one that is
  // no longer alive. The page can therefore tell which job went only if this event arrives while
  // the object still lives.
  Notify(PageNotification::OnJobDeleted, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnJobsReordered(DaValueList&, DaValueList&) {
  Notify(PageNotification::OnJobsReordered, {});
}

void CProfileHandle::MOnJobRenamed(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  Notify(PageNotification::OnJobRenamed, {DaValue(GetPageObjectID(job.GetPtr()))});
}

void CProfileHandle::MOnSyncGroupChanged(DaValueList& in, DaValueList&) {
  DaValue group, status;
  if (!RequiredDef(in, group) || !RequiredParameter(in, PR_Status, "PR_Status", status)) return;
  auto* document = dynamic_cast<CSyncGroupDoc*>(group.GetPtr());
  if (!document) {
    qv::FailInProfileWindow("MOnSyncGroupChanged");
    return;
  }
  std::string name;
  // A group without a name object is announced too, with `name` left empty.
  if (document->m_spGroupName) GetStringObjectText(DaValue(document->m_spGroupName), name);
  Notify(PageNotification::OnJobGroupStatusChanged, {NewStringObject(name), status});
}

void CProfileHandle::MOnAssocStoped(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", job)) return;
  CSlnDoAssocSync* selected = SelectedJob();
  // Each job of the profile reports its stop here, so those of jobs other than the selected one
  // are filtered out by comparing the objects themselves.
  if (!Showing() || !selected || selected != job.GetPtr()) return;
  // The run-time object ID is sent in both page versions, where Notify's callers would send a
  // version 2 page the job's own ID.
  NotifyPage(kExtActiveAssociationStopped, {DaValue(ObjectIdOf(DaValue::Weak(selected)))});
}

void CProfileHandle::MOnPauseStatusChanged(DaValueList& in, DaValueList&) {
  DaValue state;
  if (!RequiredDef(in, state)) return;
  NotifyPage(kExtPauseStatusChanged, {state});
  // A pause also changes what the progress bar shows, so the observer that runs
  // M_RefreshProgressBar is restarted. UnregisterObjectID releases that observer, hence the null
  // test.
  if (m_spProgressBarObserver.Peek()) m_spProgressBarObserver->Restart();
}

void CProfileHandle::MGetPauseState(DaValueList&, DaValueList& out) {
  // Without a window or a solution root `out` stays untouched, which a caller can tell from an
  // answered 0.
  if (!m_bHasWnd) return;
  if (CSlnRoot* root = CSlnRoot::Find()) out.SetDef(DaValue(int64_t{root->IsProfilePaused()}));
}

void CProfileHandle::MGetSelectedAssoc(DaValueList&, DaValueList& out) {
  if (CSlnDoAssocSync* job = SelectedJob()) out.SetDef(DaValue::Weak(job));
}

void CProfileHandle::MSelectAssoc(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredDef(in, id)) return;
  // A job is found only through a live runner, so the Runner() call further down needs no null
  // test of its own as long as this check precedes it.
  CSlnDoAssocSync* job = JobOfPageId(id);
  if (!job) {
    qv::FailInProfileWindow("MSelectAssoc");
    return;
  }
  // The window hears the selected job's progress.
  Runner()->SetActiveAssociationByDefault(job, nullptr, DaValue::Weak(this));
}

void CProfileHandle::MCreateNewJob(DaValueList&, DaValueList&) {
  CSlnDoProfileSync* runner = Runner();
  if (!runner) return;
  CTTPtr<CSlnDoAssocSync> job = runner->CreateNewAssoc();
  // When no job was made, the present selection stays. The window is passed weakly, so the runner
  // does not keep it alive.
  if (job.Peek()) runner->SetActiveAssociationByDefault(job.Peek(), nullptr, DaValue::Weak(this));
}

void CProfileHandle::MAskNewAssocName(DaValueList& in, DaValueList&) {
  DaValue job;
  if (!RequiredDef(in, job)) return;
  if (!job.IsObject()) {
    qv::FailInProfileWindow("MAskNewAssocName");
    return;
  }
  NotifyPage(kExtAskNewAssocName, {DaValue(ObjectIdOf(job))});
}

void CProfileHandle::MAddSyncFolderToJob(DaValueList&, DaValueList& out) {
  CSlnDoAssocSync* job = SelectedJob();
  if (!job) {
    // Sets an explicit null answer, where MGetSelectedAssoc leaves `out` untouched when there is
    // no job.
    out.SetDef(DaValue());
    return;
  }
  // The job carries out the command itself, and its result becomes the answer to the page.
  out.SetDef(InvokeGet1(job, M_SetUserCommand, DaValue(COMMAND_NEW_TREE)));
}

// The page names a tree, but the job's command wants the folder that holds it, so the job's
// folders are searched for that very object. The folder count is tested before the tree is looked
// up: with two folders the call ends quietly whatever the ID, and with three a removal leaves two.
void CProfileHandle::MRemoveSyncFolderFromJob(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredDef(in, id)) return;
  if (!id.IsKey()) {
    qv::FailInProfileWindow("MRemoveSyncFolderFromJob");
    return;
  }
  CSlnDoAssocSync* job = SelectedJob();
  CTTPtr<CUnivOrderedMap> folders(job ? job->m_SuperTreesPtr.Get() : nullptr);
  if (!job || !folders.Peek()) {
    qv::FailInProfileWindow("MRemoveSyncFolderFromJob");
    return;
  }
  // A job keeps at least two folders.
  if (folders->GetCount() <= 2) return;
  // The registry may know the ID from any profile or kind of object; it is the search below that
  // ties the tree to the selected job.
  CFunc* tree = CThreadGlobals::Instance().IDToFunc(id.GetKey().Bytes()).Get();
  if (!IsAliveObject(tree)) {
    qv::FailInProfileWindow("MRemoveSyncFolderFromJob");
    return;
  }
  CSyncSuperTreeDoc* holder = nullptr;
  // The search ends with the first folder that contains the tree. An element that is no folder,
  // met before that, is reported and ends the method, so no command is sent.
  for (Position position = folders->GetFirstPosition(); position && !holder;) {
    auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folders->GetNextValue(position).GetPtr());
    if (!folder) {
      qv::FailInProfileWindow("MRemoveSyncFolderFromJob");
      return;
    }
    for (Position inner = folder->GetFirstPosition(); inner;)
      if (folder->GetNextValue(inner).GetPtr() == tree) holder = folder;
  }
  if (!holder) {
    qv::FailInProfileWindow("MRemoveSyncFolderFromJob");
    return;
  }
  DaValueList command, ignored;
  command.AddPair(PR_Def, DaValue(COMMAND_REMOVE_TREE));
  // The ID sent on is that of the holding folder, not the tree's ID that came from the page.
  command.AddPair(PR_Value, DaValue(ObjectIdOf(DaValue::Weak(holder))));
  command.Add(M_SetUserCommand);
  Invoke(job, command, ignored);
}


void CProfileHandle::MGetSelectItemMode(DaValueList&, DaValueList& out) {
  CSlnDoAssocSync* job = SelectedJob();
  // Without a selected job the answer is 0, not a missing value.
  out.SetDef(DaValue(int64_t{job && IsSelectingItems(*job) ? 1 : 0}));
}

void CProfileHandle::MAnalyseAllCommand(DaValueList&, DaValueList&) {
  // Goes to the runner, not to the selected job, so it concerns the profile as a whole. Without a
  // runner nothing happens and nothing is reported; the same holds for the two commands below.
  if (CSlnDoProfileSync* runner = Runner()) runner->SetProfileUserCommand(COMMAND_ANALYZE);
}

void CProfileHandle::MSynchronizeAllCommand(DaValueList&, DaValueList&) {
  if (CSlnDoProfileSync* runner = Runner()) runner->SetProfileUserCommand(COMMAND_SYNCHRONIZE);
}

void CProfileHandle::MStopAllCommand(DaValueList&, DaValueList&) {
  if (CSlnDoProfileSync* runner = Runner()) runner->SetProfileUserCommand(COMMAND_STOP);
}

void CProfileHandle::MGetWaitingQuestion(DaValueList& in, DaValueList& out) {
  DaValue id;
  if (!RequiredDef(in, id) || !Runner()) return;
  std::string text;
  if (!GetStringObjectText(id, text)) {
    qv::FailInProfileWindow("MGetWaitingQuestion");
    return;
  }
  // The text is looked up among the runner's jobs by job ID, not in the object registry as
  // JobOfPageId does, so a run-time object ID is not what is expected here. The pointer holds the
  // job while its question is read.
  const CTTPtr<CSlnDoAssocSync> job = Runner()->FindAssocByID(text);
  // An unknown job and a job that waits for nothing look the same to the caller: `out` stays
  // untouched. The question is handed out as a strong reference, unlike the weak ones given for
  // jobs and runners, so it stays valid while the caller holds it.
  if (CFunc* question = job.Peek() ? job.Peek()->WaitingQuestion() : nullptr)
    out.SetDef(DaValue(CSPtr(question)));
}
