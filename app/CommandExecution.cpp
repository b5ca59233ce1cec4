/*
 * Carries out one parsed command line against the profile document. CommandLineMessage gathers
 * work in the shared job collection, first from the folder request, then from the groups, then
 * from the jobs named to synchronise or analyse. Each job accepted on the way is also remembered
 * in a list that the exit step receives. The finish is attached after this gathering and before
 * the collection is started, so it covers the whole line. Start-up jobs and showing the profile
 * come last.
 */
#include "app/CommandExecution.h"

#include "app/AppMainWindow.h"
#include "app/ExitApplication.h"
#include "app/JobCollection.h"
#include "app/MainApp.h"
#include "app/ProfileServices.h"
#include "app/StartCommandLine.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/Job.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "messages/TraceMessages.h"
#include "messages/UserMessage.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"

namespace {

constexpr CID msg_job_in_progress("msg_job_in_progress");
constexpr CID msg_job_isnt_defined("msg_job_isnt_defined");
constexpr CID msg_job_runs_again("msg_job_runs_again");
// A job of this general status runs already and is not started again.
constexpr int32_t kBusyStatus = 3;

template <typename Visit>
void ForEachJob(CSyncProfileDoc& document, Visit&& visit) {
  CTTPtr<CSyncProfileDoc> held(&document);
  ForEachElement<qv::IJob>(held, visit);
}

bool IsBusy(qv::IJob& job) { return job.GetAggregatedGeneralStatus() == kBusyStatus; }

// The job becomes the profile's selected one; nothing without either.
void SelectJobInProfile(CSlnDoProfileSync* profile, qv::IJob* job) {
  if (profile && job) profile->SetActiveAssociationByDefault(&job->Controller());
}

// The jobs a line asked to run, which its end judges.
using AskedJobs = std::vector<CSPtr>;

// Null and busy jobs are dropped without a message, unlike in StartAssociations, which reports
// them. The asked list therefore holds only jobs that really joined the collection.
void CollectForSynchronisation(qv::IJobCollection& collection, qv::IJob* job, AskedJobs& asked) {
  if (!job || IsBusy(*job)) return;
  collection.AddAssociation(&job->Controller(), qv::kActionSynchronize);
  asked.emplace_back(&job->Object());
}

// Looks for an existing job of the folder first, because every request turns on it: add and backup
// create a job only when none is found, so the same line given twice selects the first job instead
// of making a second. The profile must not be null; the caller has checked it.
void RunFolderRequest(CSlnDoProfileSync* profile, CSyncProfileDoc& document,
                      qv::IJobCollection& collection, const CStartCommandLine& line,
                      AskedJobs& asked) {
  qv::IJob* job = qv::LiveJob(document.FindAssocByFolderPath(line.m_StrFolder).Get());
  switch (line.m_nFolderRequest) {
    case CStartCommandLine::kAddFolder:
    case CStartCommandLine::kBackupFolder:
      if (job)
        SelectJobInProfile(profile, job);
      else if (line.m_nFolderRequest == CStartCommandLine::kBackupFolder)
        profile->AddNewTolbraneJobByFolder(line.m_StrFolder, DaValue());
      else
        profile->AddNewJobByFolder(line.m_StrFolder, DaValue());
      break;
    case CStartCommandLine::kSyncFolder:
      // Synchronising never creates a job, so a folder without one is passed over.
      if (!job) break;
      // A busy job stays out of the collection but still becomes the selected one below.
      CollectForSynchronisation(collection, job, asked);
      SelectJobInProfile(profile, job);
      break;
    case CStartCommandLine::kOpenFolder:
      SelectJobInProfile(profile, job);
      break;
  }
}

void CollectGroups(CSlnDoProfileSync* profile, CSyncProfileDoc& document,
                   qv::IJobCollection& collection, const std::vector<std::string>& groups,
                   AskedJobs& asked) {
  for (const std::string& name : groups) {
    CTTPtr<CSyncGroupDoc> group = profile->GetSyncGroupByName(name);
    // An unknown group, or one without a list of IDs, is skipped silently and does not count as
    // refused.
    if (!group.Peek() || !group->m_spAssociationIDs.Peek()) continue;
    // The IDs are copied out first, so that no job is touched while the group's list is being
    // walked. Entries that are not keys are ignored.
    std::vector<CID> members;
    qv::detail::WalkElements(group->m_spAssociationIDs, [&](Position, const DaValue& id) {
      if (id.IsKey()) members.push_back(id.GetKey());
      return true;
    });
    for (const CID& id : members)
      CollectForSynchronisation(collection, qv::LiveJob(document.GetAssocByID(id).Get()), asked);
  }
}

// The "a" of a line that ends the application once its jobs are done: the
// collection starts the analysis and stops the job once it has ended, so
// that the end waits for it; an analysis alone keeps its sessions open.
qv::JobAction AnalysisAction(qv::IJobCollection& collection, bool endsApplication) {
  if (!endsApplication) return qv::AnalyzeItems;
  // The collection is captured by reference, so the action must not outlive it; CommandLineMessage
  // uses it up within the same call.
  return [&collection](qv::IJob& job) {
    collection.AddAssociation(&job.Controller(), qv::kActionAnalyse);
  };
}

bool IsStartupJob(qv::IJob& job) {
  CAssociationSettings* settings = job.Settings();
  // A job without settings, or without this option, counts as no start-up job.
  CIntOptionNode* option = settings ? settings->after_log_on_scheduler.Peek() : nullptr;
  return option && option->IntValue() != 0;
}

void RunStartupJobs(CSyncProfileDoc& document) {
  // Jobs are picked first and commanded afterwards, so a command cannot disturb the walk. They get
  // their command directly rather than through the collection, so they are not among the jobs the
  // line's end judges.
  std::vector<CSPtr> jobs;
  ForEachJob(document, [&](qv::IJob* job) {
    if (IsStartupJob(*job)) jobs.emplace_back(&job->Object());
  });
  for (const CSPtr& held : jobs)
    if (qv::IJob* job = qv::LiveJob(held.Get())) job->SetUserCommand(COMMAND_AUTO_SYNCHRONIZE);
}

}  // namespace

namespace qv {

size_t StartAssociations(CSlnDoProfileSync* profile, const std::vector<std::string>& names,
                         const JobAction& action) {
  CSyncProfileDoc* document = profile ? profile->GetProfileDoc() : nullptr;
  if (!document) {
    QV_GENERAL_ERROR("StartAssociations");
    // Without a document every name counts as refused: three names give 3, an empty list gives 0.
    return names.size();
  }
  if (names.empty()) {
    // The idle jobs are gathered before any action runs, since an action may change a job's state
    // during the walk. Each is checked again by LiveJob, as an earlier action may have ended it.
    // Busy jobs are left out unreported, hence the 0 below.
    std::vector<CSPtr> idle;
    ForEachJob(*document, [&](IJob* job) {
      if (!IsBusy(*job)) idle.emplace_back(&job->Object());
    });
    for (const CSPtr& held : idle)
      if (IJob* job = LiveJob(held.Get())) action(*job);
    return 0;
  }
  // With the names A (busy), B (idle) and C (unknown), B gets the action, A and C each get a
  // message, and the result is 2.
  size_t reported = 0;
  for (const std::string& name : names) {
    IJob* job = LiveJob(document->GetAssocByIDOrName(name).Get());
    if (job && !IsBusy(*job)) {
      action(*job);
      continue;
    }
    ++reported;
    // The line is refused for this job: it says why where errors go.
    CreateSystemTextMessage(GetLocText1(job ? msg_job_in_progress : msg_job_isnt_defined, name),
                            CUserMessage::kSeverityInformation);
  }
  return reported;
}

void SynchronizeItems(IJob& job) {
  IJobCollection* collection = ObtainJobCollection();
  if (!collection) {
    QV_GENERAL_ERROR("SynchronizeItems");
    return;
  }
  // A run under way has read the folders already: the job runs once more
  // after it, so that nothing changed meanwhile is left behind.
  if (job.SynchroniseAgainWhenSessionsClose())
    CreateSystemTextMessage(GetLocText1(msg_job_runs_again, job.GetAssocName()));
  collection->AddAssociation(&job.Controller(), kActionSynchronize);
}

// Goes straight to the job and adds nothing to the collection, so a line that only analyses can
// leave the collection empty.
void AnalyzeItems(IJob& job) { job.SetUserCommand(COMMAND_ANALYZE); }

}  // namespace qv

void CAppMWnd::CommandLineMessage(const std::string& text, bool ownLine) {
  CSlnDoProfileSync* profile = FindProfileRunner();
  CSyncProfileDoc* document = profile ? profile->GetProfileDoc() : nullptr;
  if (!document) {
    QV_GENERAL_ERROR("CAppMWnd::CommandLineMessage");
    return;
  }
  // Keeps the profile alive for the whole call, whatever the commands below set off.
  const CSPtr heldProfile(profile);
  CStartCommandLine line;
  line.Parse(text.c_str());

  // Set before any job is touched, so that traces from the rest of the line can go to the named
  // file.
  if (!line.m_StrLogFile.empty())
    if (CTraceMessages* trace = FindTraceMessages()) trace->SetLogFilePath(&line.m_StrLogFile);
  if (!line.m_StrCurrentJob.empty())
    SelectJobInProfile(profile,
                       qv::LiveJob(document->GetAssocByIDOrName(line.m_StrCurrentJob).Get()));

  qv::IJobCollection* collection = qv::ObtainJobCollection();
  if (!QV_CHECK(collection)) return;
  AskedJobs asked;
  if (line.m_nFolderRequest != 0 && !line.m_StrFolder.empty())
    RunFolderRequest(profile, *document, *collection, line, asked);

  if (line.m_nPauseResume == 1) {
    line.m_SyncJobs.clear();
    line.m_SyncGroups.clear();
    if (CSlnRoot* root = CSlnRoot::Find()) root->SuspendBackgroundThreads();
  } else if (line.m_nPauseResume == 2) {
    if (CSlnRoot* root = CSlnRoot::Find()) root->ResumeBackgroundThreads();
  }
  CollectGroups(profile, *document, *collection, line.m_SyncGroups, asked);
  // Counts only names StartAssociations turned down; an unknown group or folder does not add to
  // it.
  size_t refused = 0;
  // Wraps an action so that the job is remembered before the action runs. Refused jobs never reach
  // the action and so stay off the list.
  const auto askedTo = [&asked](const qv::JobAction& action) {
    return [&asked, action](qv::IJob& job) {
      asked.emplace_back(&job.Object());
      action(job);
    };
  };
  if (line.m_bSynchronize)
    refused += qv::StartAssociations(profile, line.m_SyncJobs, askedTo(qv::SynchronizeItems));
  // Only this instance's own start line may end the application; a forwarded line cannot, whatever
  // its flags.
  const bool endsApplication = ownLine && (line.m_nFinishFlags & 1);
  if (line.m_bAnalyze)
    refused += qv::StartAssociations(profile, line.m_AnalyzeJobs,
                                     askedTo(AnalysisAction(*collection, endsApplication)));

  if (collection->IsEmpty() && endsApplication) {
    // Nothing the end could wait for: without this the application would
    // never end, and a system task would find it running still.
    InvokeNoParams(NewRunExitApplication(refused != 0, asked).Get(), M_ExitApplication);
  } else if (!collection->IsEmpty()) {
    qv::CollectionFinish finish = collection->Finish();
    // A value the collection already has wins over the line's flag. With nothing set, flags of 3
    // give stopOnMessages 2 and exitWhenFinished 1, while flags of 1 give 0 and 1.
    const int32_t stopOnMessages =
        finish.stopOnMessages ? finish.stopOnMessages : (line.m_nFinishFlags & 2);
    const int32_t exitWhenFinished =
        finish.exitWhenFinished ? finish.exitWhenFinished : (line.m_nFinishFlags & 1);
    // The finish is replaced only when the own line adds something to it; otherwise the target and
    // method set earlier stay in force.
    if (ownLine &&
        (stopOnMessages != finish.stopOnMessages || exitWhenFinished != finish.exitWhenFinished)) {
      finish.target = NewRunExitApplication(refused != 0, asked);
      finish.method = M_ExitApplication;
      finish.stopOnMessages = stopOnMessages;
      finish.exitWhenFinished = exitWhenFinished;
      collection->SetFinish(std::move(finish));
    }
    // Started only once the finish is in place, so that even a job that ends at once meets it.
    collection->StartActions();
  }

  // Start-up jobs held back by the start line run with the first later line that does not hold
  // them back too. Clearing the mark keeps the next forwarded line from running them again.
  CStartCommandLine& start = CMainApp::Instance().m_StartCommandLine;
  if (start.m_bSkipStartupJobs) {
    if (!line.m_bSkipStartupJobs) {
      start.m_bSkipStartupJobs = 0;
      RunStartupJobs(*document);
    }
  } else if (ownLine && !line.m_bSkipStartupJobs) {
    RunStartupJobs(*document);
  }

  if (!line.m_bMinimized) qv::ProfileServices().ShowProfile();
}
