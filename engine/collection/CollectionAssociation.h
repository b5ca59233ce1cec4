// CCollectionAssociation: the application-wide set of jobs that a command line
// or the end of the user's session asked to run, the global object
// "C_CCollectionAssociation". Each job has an action (0 an automatic
// synchronisation, 1 a stop, 2 an analysis); the set follows their status
// and, once the last one has stopped, invokes the finish method (as a rule:
// end the application). User-interface thread only.
#pragma once

#include <cstdint>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CSlnDoAssocSync;
class CSyncProfileDoc;

namespace qv {
class IItemJob;
}

inline constexpr CID M_ExitApplication("M_ExitApplication");

class CCollectionAssociation : public CStdFunc {
  QV_DECLARE_CLASS(CCollectionAssociation, CStdFunc)
 public:
  static constexpr int32_t kSynchronise = 0;
  static constexpr int32_t kStop = 1;
  // An analysis keeps its sessions open once it has ended: the set stops the
  // job then, so that its stop ends the set as a synchronisation's does.
  static constexpr int32_t kAnalyse = 2;

  // The global set, made on first use.
  static CCollectionAssociation* Obtain();

  void PostConstruct() override;
  // Stops following its jobs and leaves the object-ID registry.
  void UnregisterObjectID() override;

  // False, the action kept, when the job is in the set already.
  bool AddAssociation(CSlnDoAssocSync* job, int32_t action);
  // Follows every job of the set and starts or stops it by its action.
  void StartActions();
  // Stops every job whose action is not a stop already.
  void StopAll();
  // True when the set runs the job and stops it at its first message: nobody
  // answers the job's questions or waits for its retries.
  static bool StopsOnMessages(qv::IItemJob& job);

  // The command line's "e" (stop a job that shows messages) or "es" (stay
  // open when one does): the values only grow; when one changes, the finish
  // becomes "M_ExitApplication" on the exit object given.
  void RequestExitWhenFinished(bool stopOnMessages, const CSPtr& exitObject);
  // The end of the session: every job whose folders are ready gets one more
  // automatic run when it asks for it before log-out and is idle without
  // messages, and is stopped when it runs or shows messages; then the
  // application ends through the exit object.
  void CollectForSessionEnd(CSyncProfileDoc& profile, const CSPtr& exitObject);

  // "PR_Def" = the attribute's index, "PR_Sender" = the job.
  void MOnStatusAttributeChanged(DaValueList& in, DaValueList& out);
  // "PR_Sender" = the job that stopped.
  void MOnAssocStoped(DaValueList& in, DaValueList& out);
  // Deferred: stops the jobs whose analysis has ended.
  void MStopAnalysedJobs(DaValueList& in, DaValueList& out);

  CTTPtr<CUnivMap> m_spAssocActions;  // job (strong) -> action
  CSPtr m_spFinishTarget;
  CID m_cidFinishMethod = NullCID;
  int32_t m_nStopOnMessages = 0;
  int32_t m_nExitWhenFinished = 0;

 private:
  void Follow(CSlnDoAssocSync* job, bool on);
  void Forget(CSlnDoAssocSync* job);
  // The job of an analysis action whose status changed: its analysis began,
  // ended or asks something.
  void FollowAnalysis(CSlnDoAssocSync& job, int64_t step);
  // A job that shows messages: stopped with "e", else the application stays open.
  void OnMessagesShown(CSlnDoAssocSync& job);
  void SetFinish(const CSPtr& target, const CID& method);
};
