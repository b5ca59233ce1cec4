// One execution lane, bound to one worker: it queues the tasks of its
// criteria, hands them to the worker one at a time and, when the worker's
// finished event comes through the message loop, tells the task's owner and
// starts the next. Lives on the user-interface thread.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "framework/threads/ThreadCriterion.h"
#include "framework/threads/ThreadTask.h"
#include "framework/threads/WorkerThread.h"

class CContextDefinition : public CStdFunc {
  QV_DECLARE_CLASS(CContextDefinition, CStdFunc)
 public:
  CWorkerThread* Worker() const { return m_pWorker; }
  void BindWorker(CWorkerThread* worker) { m_pWorker = worker; }
  // Unregisters the worker's handles from the message loop and forgets the worker.
  void UnbindWorker();

  // Queues the task under the criterion and starts it when the lane is free;
  // 1, also for a task without body, which is not queued.
  int PutTask(CThreadTaskFunc* task, CThreadCriterion* criterion);
  // Starts the next queued task unless one is current. A task that cannot be
  // started is dropped, its owner told of the failed result where possible,
  // and the next one is tried.
  void CheckInputQueueAndDoTask();
  // The worker's finished event: completion of the current task.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  // Cancels the criterion's running body and drops its queued tasks; with the
  // free flag also unbinds it. 1 when the lane may be deleted at once.
  int RemoveCriterion(CThreadCriterion* criterion, int freeFlag);
  // Gives the worker back to the pool once a pending release may complete.
  void ReleaseWorker();
  void CancelPendingRelease();
  void AddCriterion(CThreadCriterion* criterion) { m_Criteria.emplace_back(criterion); }

  // An alive criterion of this lane has the group key.
  bool ServesGroupKey(const CID& groupKey) const;
  size_t CriterionCount() const { return m_Criteria.size(); }
  size_t QueuedCount() const { return m_InputQueue.size(); }
  CThreadTaskFunc* CurrentTask() const { return m_spCurrentTask.Peek(); }
  bool IsReleasePending() const { return static_cast<bool>(m_spPendingRelease); }

  void UnregisterObjectID() override;

 private:
  bool TakeNextTask();
  // True when the task was handed to the worker or will complete through the
  // loop; false when it was dropped.
  bool StartCurrentTask();
  bool ArmFinishedEvent();
  void DropCurrentTask();
  void RegisterProgress(CBackgroundTask& body);
  void UnregisterProgress();
  bool ReleaseThreadResource();
  void UnbindCriteria();

  CTTPtr<CThreadTaskFunc> m_spCurrentTask;
  std::deque<CWPtr> m_InputQueue;  // waiting tasks, oldest first
  CWorkerThread* m_pWorker = nullptr;
  std::vector<CWPtr> m_Criteria;
  qv::Event* m_pProgressHandle = nullptr;  // registered for the running task
  CSPtr m_spPendingRelease;  // this lane, while its release waits for the running task
};
