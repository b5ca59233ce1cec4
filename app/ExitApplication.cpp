/*
 * Brings the application to its end: it asks about a run in progress, gives the jobs their last
 * actions and posts the quit message. TryToExitApplication drives this through
 * CreateActionForAssociationWhenFinishedApplication, which fills the job collection with stops and
 * synchronisations and sets a CExitApplication as the collection's finish. When there is nothing
 * to wait for, the quit is posted directly, and when only stops were given, a timer limits the
 * wait. The flag m_bExitRequested marks an end under way and is shared by these methods. The same
 * finish object can carry jobs to judge, and then its exit code tells how their runs went.
 */
#include "app/ExitApplication.h"

#include "app/AppMainWindow.h"
#include "app/JobCollection.h"
#include "app/MainApp.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"

QV_REGISTER_CLASS(CExitApplication)
QV_REGISTER_METHOD(CExitApplication, ExitApplication)

namespace {

constexpr CID M_OnExitTimer("M_OnExitTimer");
constexpr CID exit_by_synchronization_message("exit_by_synchronization_message");
// General statuses of a profile at work.
constexpr int32_t kAnalysing = 4;
constexpr int32_t kSynchronising = 5;
// A job of this status is left alone at the end.
constexpr int32_t kLeftAlone = 8;
constexpr int32_t kRunning = 3;

bool IsBeforeLogOutJob(qv::IJob& job) {
  CAssociationSettings* settings = job.Settings();
  CIntOptionNode* option = settings ? settings->before_log_out_scheduler.Peek() : nullptr;
  return option && option->IntValue() != 0;
}

// The action the end gives the job of that status, or none.
std::optional<int32_t> ActionAtExit(int32_t status, bool beforeLogOutRun) {
  // Tested first, because 8 also lies above kRunning and would otherwise be answered with a stop.
  if (status == kLeftAlone) return std::nullopt;
  // Status 2 gives no action here but a synchronisation when the job runs before log-out; status 3
  // gives a stop either way.
  if (!beforeLogOutRun) {
    if (status >= kRunning) return qv::kActionStop;
    return std::nullopt;
  }
  return status < kRunning ? qv::kActionSynchronize : qv::kActionStop;
}

}  // namespace

void CExitApplication::MExitApplication(DaValueList&, DaValueList&) {
  bool failed = m_bFailed != 0;
  // The runs are judged now, when the end is invoked, not when the object was made. The references
  // are weak, so a job that has gone is passed over and cannot fail the end.
  for (const CWPtr& held : m_JudgedJobs) {
    qv::IJob* job = qv::LiveJob(held.Get());
    failed = failed || (job && RunFailed(*job));
  }
  CMessageLoop::Instance().Queue().PostQuit(failed ? qv::kRunFailedExitCode : 0);
}

CSPtr NewExitApplication() {
  CSPtr exit(new CExitApplication());
  exit.Get()->PostConstruct();
  return exit;
}

CSPtr NewRunExitApplication(bool failed, const std::vector<CSPtr>& jobs) {
  CSPtr exit = NewExitApplication();
  auto* end = static_cast<CExitApplication*>(exit.Get());
  for (const CSPtr& job : jobs) end->m_JudgedJobs.emplace_back(job.Get());
  end->m_bFailed = failed ? 1 : 0;
  return exit;
}

bool RunFailed(qv::IJob& job) {
  if (job.LastSessionRefused() || job.LastSessionLeftErrors()) return true;
  for (const int32_t kind : {qv::IJob::kAttributeErrorMessages, qv::IJob::kAttributeRetryMessages,
                             qv::IJob::kAttributeUndefinedTree})
    if (job.GetStatusAttribute(kind) != 0) return true;
  return false;
}

bool DiscardPendingError() {
  if (!HasPendingError()) return false;
  // The answer stays true even without a current context to release the error from, since callers
  // act on the error having been pending.
  if (CStdCtx* context = CStdCtx::Current()) context->ReleaseError();
  return true;
}

bool CAppMWnd::ConfirmExitDuringSync(bool ask) {
  // An end already under way is not questioned again.
  if (m_bExitRequested) return true;
  CSlnDoProfileSync* profile = FindProfileRunner();
  if (!profile) return true;
  const int32_t status = profile->GetAggregatedGeneralStatus();
  // A run that waits for the user's answer shows its question's status, which
  // ranks above its own: it is under way all the same.
  const bool running = status == kAnalysing || status == kSynchronising ||
                       profile->GetStatusAttribute(kAnalysing) != 0 ||
                       profile->GetStatusAttribute(kSynchronising) != 0;
  if (!running) return true;
  // When ask is false, a run in progress refuses the exit without a question; otherwise only a Yes
  // lets it through.
  if (ask) {
    qv::ErrorBoxRequest question;
    question.caption = CThreadGlobals::Instance().ProductTitle();
    question.text = GetLocText(exit_by_synchronization_message);
    question.buttons = qv::BoxButtons::YesNo;
    if (qv::ShowErrorBox(question) == qv::BoxAnswer::Yes) return true;
  }
  m_bExitRequested = 0;
  return false;
}

bool CAppMWnd::CreateActionForAssociationWhenFinishedApplication(int32_t& started) {
  // Set before the early returns, so the caller can read the count whatever the answer is.
  started = 0;
  if (DiscardPendingError() || m_bExitRequested) return false;
  m_bExitRequested = 1;
  // While this start flag is set no job counts as a before-log-out run, so the end gives stops
  // only and started remains 0.
  const bool startupJobsPending = CMainApp::Instance().m_StartCommandLine.m_bSkipStartupJobs != 0;
  CSlnDoProfileSync* profile = FindProfileRunner();
  CSyncProfileDoc* document = profile ? profile->GetProfileDoc() : nullptr;
  qv::IJobCollection* collection = qv::ObtainJobCollection();
  if (!document || !QV_CHECK(collection)) return false;
  CTTPtr<CSyncProfileDoc> jobs(document);
  ForEachElement<qv::IJob>(jobs, [&](qv::IJob* job) {
    const bool beforeLogOutRun = !startupJobsPending && IsBeforeLogOutJob(*job);
    const std::optional<int32_t> action =
        ActionAtExit(job->GetAggregatedGeneralStatus(), beforeLogOutRun);
    if (!action) return;
    collection->AddAssociation(&job->Controller(), *action);
    if (*action == qv::kActionSynchronize) ++started;
  });
  // A paused profile is resumed before StartActions, so that the actions do not begin on paused
  // background threads.
  if (CSlnRoot* root = CSlnRoot::Find(); root && root->IsProfilePaused())
    root->ResumeBackgroundThreads();
  const CSPtr exit = NewExitApplication();
  if (!collection->IsEmpty()) {
    // The finish is in place before the actions start, however soon the last of them ends.
    collection->SetFinish({exit, M_ExitApplication, 1, 1});
    collection->StartActions();
  }
  if (DiscardPendingError()) return false;
  // Asked again after the start: a collection that is empty by now leaves nothing to wait for, and
  // false makes TryToExitApplication post the quit itself.
  return !collection->IsEmpty();
}

void CAppMWnd::TryToExitApplication() {
  // A pending error ends the application at once, without giving the jobs any action.
  if (DiscardPendingError()) {
    m_bExitRequested = 0;
    PostQuitNow();
    return;
  }
  // Must come before the call below, which also answers false for an end under way. That false
  // would be read as nothing to wait for, and the quit would cut off the jobs still finishing.
  if (m_bExitRequested) return;
  int32_t started = 0;
  if (!CreateActionForAssociationWhenFinishedApplication(started)) {
    PostQuitNow();
    return;
  }
  // A synchronisation may take as long as it needs, so one is enough to leave the timer out: three
  // stops and one synchronisation wait without a limit, three stops alone do not.
  if (started > 0) return;
  // Jobs that do not report their stop keep the application no longer than this.
  if (!m_spExitTimerCallback) m_spExitTimerCallback = NewFuncCallback<&CAppMWnd::PostQuitNow>(this);
  if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
    scheduler->SetEntry(m_spExitTimerCallback.Get(), M_OnExitTimer, kExitFallbackDelay, 0);
}

// Serves both as the direct way out and as the timer's callback, and exits with 0 without judging
// any job.
void CAppMWnd::PostQuitNow() { CMessageLoop::Instance().Queue().PostQuit(0); }
