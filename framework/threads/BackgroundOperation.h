// The application-wide service that runs thread tasks: it finds or makes the
// lane of a task's criterion and owns the pool of workers. It lives on the
// user-interface thread, in the global object map under its class key.
#pragma once

#include <cstddef>
#include <map>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "framework/threads/ContextDefinition.h"
#include "framework/threads/ThreadPool.h"

class CBackgroundOperation : public CStdFunc {
  QV_DECLARE_CLASS(CBackgroundOperation, CStdFunc)
 public:
  // The application's background operation, or null.
  static CBackgroundOperation* Find();

  // Queues the task in the lane of its criterion, making or sharing a lane for
  // an unbound criterion. 1 when queued or when the task has no body.
  int AddTask(CThreadTaskFunc* task, CThreadCriterion* criterion);
  // Cancels and drops the criterion's work; with the free flag also unbinds it
  // and gives the lane's worker back once nothing runs there.
  int ReleaseCriterion(CThreadCriterion* criterion, int freeFlag);

  CSPtr CreateContext(CWorkerThread* worker);
  // Unbinds the lane's worker and gives it back to the pool; 1 on success.
  int DeleteContext(CContextDefinition* context);
  // Makes the worker idle and drops the lane keyed by its identifier.
  void ReleaseThread(CWorkerThread* worker);

  CContextDefinition* FindContextByCriterion(const CThreadCriterion& criterion) const;
  CContextDefinition* FindContextByGroupKey(const CID& groupKey) const;
  // The alive lane with the fewest criteria, the first in key order on a tie.
  CContextDefinition* FindLeastLoadedContext() const;
  size_t ContextCount() const { return m_Contexts.size(); }

  CThreadPool& Pool() { return m_Pool; }

  // Deletes every lane that is not waiting for its running task.
  void UnregisterObjectID() override;

 private:
  // Walked in the byte order of the keys.
  using ContextMap = std::map<CID, CTTPtr<CContextDefinition>, CIDByteOrder>;

  ContextMap m_Contexts;  // key: the identifier of the lane's worker
  CThreadPool m_Pool;     // destroyed first: its workers end before the lanes go
};
