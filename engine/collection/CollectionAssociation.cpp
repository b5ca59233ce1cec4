/*
 * Runs a set of jobs, each with one action, and calls a finish method when the last of them has
 * stopped. The map from job to action is the shared state: AddAssociation fills it, StartActions
 * subscribes to the jobs and starts them, and their status and stop events then move an action on
 * or take the job out. A null action means that the job is no longer in the set. The finish has to
 * be set before the last stop comes in, or that stop calls nothing.
 */
#include "engine/collection/CollectionAssociation.h"

#include <vector>

#include "engine/documents/ProfileDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/OptionValues.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/UnattendedRuns.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CCollectionAssociation)
QV_REGISTER_METHOD(CCollectionAssociation, OnStatusAttributeChanged)
QV_REGISTER_METHOD(CCollectionAssociation, OnAssocStoped)
QV_REGISTER_METHOD(CCollectionAssociation, StopAnalysedJobs)

namespace {

// Runs during static initialisation: the comma expression installs the query and gives the
// constant its value.
[[maybe_unused]] const bool g_stopsOnMessagesInstalled =
    (qv::SetStopsOnMessagesQuery(&CCollectionAssociation::StopsOnMessages), true);

// Only the attributes up to the important messages concern the set.
constexpr int64_t kHighestFollowedAttribute = 7;

constexpr CID M_StopAnalysedJobs("M_StopAnalysedJobs");
// The later steps of an analysis action: the analysis is under way, then it
// has ended and the job's stop is due.
constexpr int32_t kAnalysing = 3;
constexpr int32_t kAnalysed = 4;

CSlnDoAssocSync* JobOf(const DaValue& value) {
  return qv::detail::TypedObjectOf<CSlnDoAssocSync>(value);
}

bool IsSynchronise(const DaValue& action) {
  // Anything but an integer counts as synchronise, so callers test IsNotNull first to leave out
  // jobs that have been forgotten.
  return !action.IsInteger() || action.GetInt() == CCollectionAssociation::kSynchronise;
}

bool IsAnalysis(const DaValue& action) {
  if (!action.IsInteger()) return false;
  const int64_t step = action.GetInt();
  return step == CCollectionAssociation::kAnalyse || step == kAnalysing || step == kAnalysed;
}

// A job runs: the set hears of its stop when it ends.
bool IsActive(const DaValue& action) { return IsSynchronise(action) || IsAnalysis(action); }

// A stop that had nothing to close ended at once and says nothing more.
bool StoppedAtOnce(CSlnDoAssocSync& job) {
  return job.m_CurSessionID.IsNull() && !job.IsStopping();
}

// The trees are ready and no run goes on, unless a message ranks above it.
bool IsSettled(CSlnDoAssocSync& job) {
  switch (job.GetAggregatedGeneralStatus()) {
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
      return true;
    default:
      return false;
  }
}

bool ShowsMessages(CSlnDoAssocSync& job) {
  return job.GetStatusAttribute(CSlnDoAssocSync::kAttributeErrorMessages) != 0 ||
         job.GetStatusAttribute(CSlnDoAssocSync::kAttributeRetryMessages) != 0 ||
         job.GetStatusAttribute(CSlnDoAssocSync::kAttributeImportantMessages) != 0;
}

}  // namespace

CCollectionAssociation* CCollectionAssociation::Obtain() {
  return ObtainGlobalObject<CCollectionAssociation>();
}

void CCollectionAssociation::PostConstruct() {
  CStdFunc::PostConstruct();
  m_spAssocActions = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
}

void CCollectionAssociation::UnregisterObjectID() {
  // The map is the record of which jobs are followed, so the handlers are removed before it is
  // released.
  if (m_spAssocActions.Peek())
    ForEachKey(m_spAssocActions, [&](const DaValue& key) {
      if (CSlnDoAssocSync* job = JobOf(key)) Follow(job, false);
    });
  m_spAssocActions.Release();
  CStdFunc::UnregisterObjectID();
}

bool CCollectionAssociation::AddAssociation(CSlnDoAssocSync* job, int32_t action) {
  CUnivMap* actions = m_spAssocActions.Peek();
  if (!job || !actions) return false;
  const DaValue key = DaValue::Strong(job);
  const DaValue* held = actions->Lookup(key);
  // A job in the set keeps the action it has. One that Forget took out may be added again.
  if (held && held->IsNotNull()) return false;
  // The job is neither followed nor started yet; StartActions does both.
  actions->LSet(key, DaValue(action));
  return !HasPendingError();
}

void CCollectionAssociation::StartActions() {
  if (!m_spAssocActions.Peek()) return;
  // A job's answer may change the set: the entries are taken first.
  std::vector<std::pair<CSPtr, DaValue>> entries;
  ForEachEntry(m_spAssocActions, [&](const DaValue& action, const DaValue& key) {
    // The copies hold each job and its action, whatever a handler does to the map during the calls
    // below.
    if (JobOf(key) && action.IsNotNull()) entries.emplace_back(key.GetSPtr(), action);
  });
  for (const auto& [held, action] : entries) {
    CSlnDoAssocSync* job = JobOf(DaValue(held));
    if (!job) continue;
    // Followed before it is started, so that a stop reported from inside the start call is heard.
    Follow(job, true);
    bool settled = false;
    if (IsSynchronise(action)) {
      job->StartAutoSynchronize();
      // A job whose folders are not all set refuses to run: it will never
      // report a stop, and waiting for it would hold the end forever.
      settled = job->GetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree) != 0;
    } else if (action.GetInt() == kAnalyse) {
      job->SetUserCommand(COMMAND_ANALYZE);
      settled = job->GetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree) != 0;
    } else if (action.GetInt() == kStop) {
      job->Stop();
      settled = StoppedAtOnce(*job);
    }
    if (settled) {
      // The set calls its own stop handler, so the same path takes the job out and checks for the
      // finish. If the job has reported its stop already, its entry is null and the handler
      // ignores this call.
      DaValueList in{PR_Sender, DaValue::Strong(job), M_OnAssocStoped}, out;
      Invoke(this, in, out);
    }
    if (HasPendingError()) return;
  }
}

void CCollectionAssociation::StopAll() {
  if (!m_spAssocActions.Peek()) return;
  std::vector<CSPtr> running;
  ForEachEntry(m_spAssocActions, [&](const DaValue& action, const DaValue& key) {
    const bool stopping = action.IsInteger() && action.GetInt() == kStop;
    if (JobOf(key) && action.IsNotNull() && !stopping) running.push_back(key.GetSPtr());
  });
  // Stop may run the handlers, which change the map, so it is called on the list taken above.
  for (const CSPtr& job : running)
    if (CSlnDoAssocSync* live = JobOf(DaValue(job))) live->Stop();
}

bool CCollectionAssociation::StopsOnMessages(qv::IItemJob& job) {
  const CCollectionAssociation* set = FindGlobalObject<CCollectionAssociation>();
  if (!set || set->m_nStopOnMessages == 0 || !set->m_spAssocActions.Peek()) return false;
  const DaValue* action = set->m_spAssocActions.Peek()->Lookup(DaValue::Strong(&job.Object()));
  // A job at kStop answers false, since its stop is what the set is waiting for.
  return action && action->IsNotNull() && IsActive(*action);
}

void CCollectionAssociation::RequestExitWhenFinished(bool stopOnMessages, const CSPtr& exitObject) {
  // Passing false does not take back an earlier setting: 1 stays 1, while true makes it 2.
  const int32_t stop = stopOnMessages ? 2 : m_nStopOnMessages;
  if (stop == m_nStopOnMessages && m_nExitWhenFinished == 1) return;
  m_nStopOnMessages = stop;
  m_nExitWhenFinished = 1;
  SetFinish(exitObject, M_ExitApplication);
}

void CCollectionAssociation::CollectForSessionEnd(CSyncProfileDoc& profile,
                                                  const CSPtr& exitObject) {
  std::vector<CSPtr> jobs;
  for (Position position = profile.GetFirstPosition(); position;)
    jobs.push_back(profile.GetNextValue(position).GetSPtr());
  for (const CSPtr& held : jobs) {
    CSlnDoAssocSync* job = JobOf(DaValue(held));
    if (!job || job->GetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree) != 0) continue;
    // A job that runs or shows messages is stopped. An idle one is synchronised when its
    // before_log_out_scheduler option is on, and is otherwise not added.
    const bool busy = !job->m_CurSessionID.IsNull() || ShowsMessages(*job);
    CAssociationSettings* settings = job->m_Settings.Peek();
    if (busy)
      AddAssociation(job, kStop);
    else if (settings && qv::OptionIsOn(settings->before_log_out_scheduler))
      AddAssociation(job, kSynchronise);
  }
  // Not 0, so a followed job that shows messages is stopped instead of cancelling the finish.
  m_nStopOnMessages = 1;
  m_nExitWhenFinished = 1;
  // Set before the start, because a job may settle inside StartActions and be the last one.
  SetFinish(exitObject, M_ExitApplication);
  StartActions();
  // With nothing to wait for the session's end goes on at once.
  if (m_spAssocActions.Peek() && m_spAssocActions.Peek()->GetCount() == 0 && m_spFinishTarget)
    InvokeNoParams(m_spFinishTarget.Get(), m_cidFinishMethod);
}

void CCollectionAssociation::MOnStatusAttributeChanged(DaValueList& in, DaValueList&) {
  static constexpr char kPlace[] = "CCollectionAssociation::MOnStatusAttributeChanged";
  CUnivMap* actions = m_spAssocActions.Peek();
  if (!actions) return;
  DaValue index, sender;
  if (!RequiredDef(in, index)) return;
  if (!index.IsInteger()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (index.GetInt() > kHighestFollowedAttribute) return;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return;
  CSlnDoAssocSync* job = sender.IsStrong() ? JobOf(sender) : nullptr;
  const DaValue* action = job ? actions->Lookup(DaValue::Strong(job)) : nullptr;
  if (!action || !action->IsNotNull()) {
    // Forget ends the subscription along with the entry, so an event from a job without an action
    // is an error.
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (IsAnalysis(*action)) {
    FollowAnalysis(*job, action->GetInt());
    return;
  }
  if (IsSettled(*job) && IsSynchronise(*action) && ShowsMessages(*job)) OnMessagesShown(*job);
}

void CCollectionAssociation::FollowAnalysis(CSlnDoAssocSync& job, int64_t step) {
  if (IsSettled(job) && ShowsMessages(job)) {
    OnMessagesShown(job);
    return;
  }
  const bool analysing = job.GetStatusAttribute(CSlnDoAssocSync::kAttributeAnalysing) != 0;
  const DaValue key = DaValue::Strong(&job);
  // Two steps are needed because the analysing attribute is 0 both before and after an analysis.
  // The action goes from kAnalyse to kAnalysing once the attribute is on, and only from there to
  // kAnalysed when it is 0 again, so an early status event is not taken for the end.
  if (step == kAnalyse && analysing) {
    m_spAssocActions.Peek()->LSet(key, DaValue(kAnalysing));
  } else if (step == kAnalysing && !analysing) {
    m_spAssocActions.Peek()->LSet(key, DaValue(kAnalysed));
    // Stopped once the loop turns: the run is still handling the stage that
    // ended its analysis.
    PostDeferredInvoke(this, M_StopAnalysedJobs);
  }
}

// Either stops the job, which stays in the set until its stop comes in, or drops the finish for
// the whole set and lets this job go.
void CCollectionAssociation::OnMessagesShown(CSlnDoAssocSync& job) {
  if (m_nStopOnMessages != 0) {
    // The action changes before Stop is called: status events raised during the stop then find
    // kStop and do not lead back here.
    m_spAssocActions.Peek()->LSet(DaValue::Strong(&job), DaValue(kStop));
    job.Stop();
    return;
  }
  // The user has messages to read: the application stays open.
  SetFinish(CSPtr(), NullCID);
  // Forget clears the entry that holds the job; this keeps the job alive until the method returns.
  const CSPtr hold(&job);
  Forget(&job);
}

void CCollectionAssociation::MStopAnalysedJobs(DaValueList&, DaValueList&) {
  if (!m_spAssocActions.Peek()) return;
  std::vector<CSPtr> analysed;
  ForEachEntry(m_spAssocActions, [&](const DaValue& action, const DaValue& key) {
    if (JobOf(key) && action.IsInteger() && action.GetInt() == kAnalysed)
      analysed.push_back(key.GetSPtr());
  });
  for (const CSPtr& held : analysed) {
    CSlnDoAssocSync* job = JobOf(DaValue(held));
    // Tested again on each turn, since a stop may lead to the finish method and so to the release
    // of the map.
    if (!job || !m_spAssocActions.Peek()) continue;
    m_spAssocActions.Peek()->LSet(DaValue::Strong(job), DaValue(kStop));
    job->Stop();
    // No stop event will follow, so the set reports the stop to itself, as StartActions does.
    if (StoppedAtOnce(*job)) {
      DaValueList in{PR_Sender, DaValue::Strong(job), M_OnAssocStoped}, out;
      Invoke(this, in, out);
    }
  }
}

void CCollectionAssociation::MOnAssocStoped(DaValueList& in, DaValueList&) {
  DaValue sender;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return;
  CSlnDoAssocSync* job = JobOf(sender);
  CUnivMap* actions = m_spAssocActions.Peek();
  if (!actions || !job) return;
  // Only the stop of a job of the set can end it, once.
  const DaValue* action = actions->Lookup(DaValue::Strong(job));
  if (!action || !action->IsNotNull()) return;
  // The job runs again at once for a line that asked while it ran: the set
  // waits for that run's stop.
  if (IsSynchronise(*action) && job->HasSynchronisationWaiting()) return;
  const CSPtr hold(job);
  Forget(job);
  // The finish waits for the last job. The method is null when none was asked for or when
  // OnMessagesShown dropped it.
  if (m_spAssocActions.Peek()->GetCount() != 0 || m_cidFinishMethod.IsNull()) return;
  CFunc* target = m_spFinishTarget.Get();
  // A target already on its way out is not called.
  if (target && !target->IsDestroyed() && target->StrongCount() > 0)
    InvokeNoParams(target, m_cidFinishMethod);
}

void CCollectionAssociation::Follow(CSlnDoAssocSync* job, bool on) {
  for (const CID& event : {M_OnStatusAttributeChanged, M_OnAssocStoped})
    on ? AddEventHandler(job, event, this) : RemoveEventHandler(job, event, this);
}

void CCollectionAssociation::Forget(CSlnDoAssocSync* job) {
  // The handlers go first, because clearing the entry may release the last reference to the job.
  // The null written then is what the lookups test for, and the finish relies on such an entry not
  // being counted.
  Follow(job, false);
  if (m_spAssocActions.Peek()) m_spAssocActions.Peek()->LSet(DaValue::Strong(job), DaValue());
}

void CCollectionAssociation::SetFinish(const CSPtr& target, const CID& method) {
  m_spFinishTarget = target;
  m_cidFinishMethod = method;
}
