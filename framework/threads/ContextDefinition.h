// One execution lane, bound to one worker: it queues the tasks of its
// criteria and hands them to the worker in order, as many ahead of their
// completions as the task's criterion allows, so that the worker goes from one
// body to the next without waiting for this thread. When the worker's finished
// event comes through the message loop, it tells the owners of every task that
// ended since, in order, and hands on the next. While tasks that want progress
// are handed, a timer of the lane tells the owners of those that marked some.
// Lives on the user-interface thread.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "framework/threads/ThreadCriterion.h"
#include "framework/threads/ThreadTask.h"
#include "framework/threads/WorkerThread.h"
#include "platform/WaitableTimer.h"

class CContextDefinition : public CStdFunc {
  QV_DECLARE_CLASS(CContextDefinition, CStdFunc)
 public:
  CWorkerThread* Worker() const { return m_pWorker; }
  void BindWorker(CWorkerThread* worker) { m_pWorker = worker; }
  // Unregisters the worker's handles from the message loop and forgets the worker.
  void UnbindWorker();

  // Queues the task under the criterion and hands it on when its turn comes;
  // 1, also for a task without body, which is not queued.
  int PutTask(CThreadTaskFunc* task, CThreadCriterion* criterion);
  // Hands queued tasks to the worker while fewer are handed than the next
  // one's criterion allows. A task that cannot be started is dropped, its
  // owner told of the failed result where possible, and the next one is tried.
  void CheckInputQueueAndDoTask();
  // The worker's finished event: completion of the tasks that ended since.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);
  // The progress timer: the owners of handed tasks that marked progress
  // since read theirs.
  void ForwardProgress();

  // Cancels the criterion's running body, takes back its handed bodies that
  // have not started and drops its queued tasks; with the free flag also
  // unbinds it. 1 when the lane may be deleted at once.
  int RemoveCriterion(CThreadCriterion* criterion, int freeFlag);
  // Gives the worker back to the pool once a pending release may complete.
  void ReleaseWorker();
  void CancelPendingRelease();
  void AddCriterion(CThreadCriterion* criterion) { m_Criteria.emplace_back(criterion); }

  // An alive criterion of this lane has the group key.
  bool ServesGroupKey(const CID& groupKey) const;
  size_t CriterionCount() const { return m_Criteria.size(); }
  size_t QueuedCount() const { return m_InputQueue.size(); }
  size_t HandedCount() const { return m_Handed.size(); }
  // The oldest task handed to the worker and not completed yet, else the one
  // being handed; null when the lane is idle.
  CThreadTaskFunc* CurrentTask() const;
  bool IsReleasePending() const { return static_cast<bool>(m_spPendingRelease); }

  void UnregisterObjectID() override;

 private:
  struct Queued {
    CWPtr task;
    size_t runAhead;  // the criterion's: how many may be handed with it
  };
  struct Handed {
    CTTPtr<CThreadTaskFunc> task;
    bool wantsProgress;
  };

  // Makes the next alive queued task the one being handed, if its turn came.
  bool TakeNextTask();
  // Tells the owner, then hands the task to the worker or drops it.
  void HandOverTask();
  bool ArmEvents(bool wantsProgress);
  void DropHandedTask();
  void RegisterProgress();
  // False when the timer's handle could not be unregistered.
  bool UnregisterProgress();
  void UnregisterEvents();
  bool ReleaseThreadResource();
  void UnbindCriteria();
  // Delivers the completions of the tasks the worker ended, oldest first.
  void CompleteFinishedTasks(size_t finished);

  CTTPtr<CThreadTaskFunc> m_spHanding;  // its owner is being told it starts
  std::deque<Handed> m_Handed;          // with the worker, not completed; oldest first
  std::deque<Queued> m_InputQueue;      // waiting tasks, oldest first
  CWorkerThread* m_pWorker = nullptr;
  std::vector<CWPtr> m_Criteria;
  bool m_bFinishedRegistered = false;      // while tasks are handed
  // Registered while tasks that want progress are handed.
  std::unique_ptr<qv::WaitableTimer> m_pProgressTimer;
  bool m_bProgressRegistered = false;
  CSPtr m_spProgressRelay;  // the owner of the progress timer's handle
  CSPtr m_spPendingRelease;  // this lane, while its release waits for the handed tasks
};
