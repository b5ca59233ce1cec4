/*
 * Routes each thread task to a lane, a context bound to one worker, and keeps the lanes in a map
 * under their worker's identifier. A criterion that carries a worker key goes back to that lane.
 * An unbound one joins a lane that serves its group key, else gets a new lane on a worker from the
 * pool, else shares the least loaded lane. On release the worker returns to the pool and the lane
 * leaves the map, at once through DeleteContext or later, when the lane itself calls
 * ReleaseThread.
 */
#include "framework/threads/BackgroundOperation.h"

#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CBackgroundOperation)

CBackgroundOperation* CBackgroundOperation::Find() {
  CFunc* found = LookupGlobalObject(ClassKey()).GetPtr();
  return LiveCast<CBackgroundOperation>(found);
}

int CBackgroundOperation::AddTask(CThreadTaskFunc* task, CThreadCriterion* criterion) {
  if (!IsAliveObject(criterion)) return 0;
  const CSPtr holdCriterion(criterion);
  if (!criterion->WorkerKey().IsNull()) {
    CContextDefinition* bound = FindContextByCriterion(*criterion);
    if (!bound) {
      QV_GENERAL_ERROR("CBackgroundOperation:AddTask");
      return 0;
    }
    return bound->PutTask(task, criterion);
  }

  CSPtr holdContext;
  CContextDefinition* context = FindContextByGroupKey(criterion->GroupKey());
  CWorkerThread* worker = nullptr;
  if (context) {
    worker = context->Worker();
  } else if ((worker = m_Pool.AllocateThread())) {
    holdContext = CreateContext(worker);
    context = static_cast<CContextDefinition*>(holdContext.Get());
    // Without a lane nothing would give this worker back later, so it returns to the pool here.
    if (!context) m_Pool.AddIdle(worker);
  } else {
    context = FindLeastLoadedContext();
    if (context) worker = context->Worker();
  }
  if (!context || !worker) {
    QV_GENERAL_ERROR("CBackgroundOperation:AddTask");
    return 0;
  }

  criterion->SetWorkerKey(worker->Identifier());
  // Has to come before AddCriterion: a lane waiting to be released unbinds the criteria it still
  // lists, and would clear the new one with them.
  context->CancelPendingRelease();
  context->AddCriterion(criterion);
  return context->PutTask(task, criterion);
}

int CBackgroundOperation::ReleaseCriterion(CThreadCriterion* criterion, int freeFlag) {
  if (!IsAliveObject(criterion)) return 0;
  if (criterion->WorkerKey().IsNull()) return 1;
  CContextDefinition* context = FindContextByCriterion(*criterion);
  if (!context) return 0;
  const CSPtr holdContext(context);
  // RemoveCriterion cancels the work even without the free flag. It answers 1 only when the last
  // criterion leaves a lane with no task handed out; otherwise the lane stays, and this call still
  // answers 1. A lane whose task is still running gives its worker back itself afterwards, unless
  // new work arrives first.
  if (context->RemoveCriterion(criterion, freeFlag) && freeFlag) return DeleteContext(context);
  return 1;
}

CSPtr CBackgroundOperation::CreateContext(CWorkerThread* worker) {
  CSPtr created = CreateObjectByClassKey(CContextDefinition::ClassKey());
  if (!created) {
    QV_GENERAL_ERROR("CBackgroundOperation:CreateContext");
    return created;
  }
  static_cast<CContextDefinition*>(created.Get())->BindWorker(worker);
  m_Contexts[worker->Identifier()] = CTTPtr<CContextDefinition>(created);
  return created;
}

int CBackgroundOperation::DeleteContext(CContextDefinition* context) {
  if (!context || !context->Worker()) {
    QV_GENERAL_ERROR("CBackgroundOperation:DeleteContext");
    return 0;
  }
  const CSPtr holdContext(context);
  CWorkerThread* worker = context->Worker();
  // The lane's event registrations must end before the worker becomes idle, because the pool may
  // then hand it to another lane.
  context->UnbindWorker();
  ReleaseThread(worker);
  return 1;
}

void CBackgroundOperation::ReleaseThread(CWorkerThread* worker) {
  m_Pool.AddIdle(worker);
  const auto entry = m_Contexts.find(worker->Identifier());
  if (entry == m_Contexts.end()) return;
  // Released after the entry has left the map: the lane may end with it.
  const CSPtr released = std::move(entry->second);
  m_Contexts.erase(entry);
}

CContextDefinition* CBackgroundOperation::FindContextByCriterion(
    const CThreadCriterion& criterion) const {
  const auto entry = m_Contexts.find(criterion.WorkerKey());
  return entry == m_Contexts.end() ? nullptr : entry->second.Peek();
}

CContextDefinition* CBackgroundOperation::FindContextByGroupKey(const CID& groupKey) const {
  for (const auto& [key, context] : m_Contexts) {
    if (IsAliveObject(context.Peek()) && context.Peek()->ServesGroupKey(groupKey))
      return context.Peek();
  }
  return nullptr;
}

CContextDefinition* CBackgroundOperation::FindLeastLoadedContext() const {
  CContextDefinition* least = nullptr;
  for (const auto& [key, context] : m_Contexts) {
    CContextDefinition* candidate = context.Peek();
    if (!IsAliveObject(candidate)) continue;
    if (!least || candidate->CriterionCount() < least->CriterionCount()) least = candidate;
  }
  return least;
}

void CBackgroundOperation::UnregisterObjectID() {
  // DeleteContext erases from the map, so the lanes are copied out first; these references also
  // keep them alive through the loop.
  std::vector<CSPtr> lanes;
  for (auto entry = m_Contexts.rbegin(); entry != m_Contexts.rend(); ++entry)
    lanes.emplace_back(entry->second);
  for (const CSPtr& lane : lanes) {
    auto* context = static_cast<CContextDefinition*>(lane.Get());
    if (IsAliveObject(context) && !context->IsReleasePending()) DeleteContext(context);
  }
  CStdFunc::UnregisterObjectID();
}
