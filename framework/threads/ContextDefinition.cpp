#include "framework/threads/ContextDefinition.h"

#include <algorithm>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CContextDefinition)
QV_REGISTER_METHOD(CContextDefinition, OnWin32ObjectSignaled)

namespace {

CThreadTaskFunc* AliveTask(const CWPtr& task) {
  return IsAliveObject(task.Get()) ? static_cast<CThreadTaskFunc*>(task.Get()) : nullptr;
}

CThreadCriterion* AliveCriterion(const CWPtr& criterion) {
  return IsAliveObject(criterion.Get()) ? static_cast<CThreadCriterion*>(criterion.Get()) : nullptr;
}

}  // namespace

void CContextDefinition::UnbindWorker() {
  if (!m_pWorker) return;
  UnregisterWin32Object(m_pWorker->FinishedEvent());
  UnregisterProgress();
  m_pWorker = nullptr;
}

int CContextDefinition::PutTask(CThreadTaskFunc* task, CThreadCriterion* criterion) {
  if (!IsAliveObject(task) || !task->Body()) return 1;
  task->Body()->SetCriterionId(criterion->Identifier());
  m_InputQueue.emplace_back(task);
  CancelPendingRelease();
  CheckInputQueueAndDoTask();
  return 1;
}

void CContextDefinition::CheckInputQueueAndDoTask() {
  const CSPtr self(this);
  while (!m_spCurrentTask.Peek()) {
    if (!TakeNextTask()) return;
    if (StartCurrentTask()) return;
  }
}

bool CContextDefinition::TakeNextTask() {
  while (!m_InputQueue.empty()) {
    const CWPtr next = std::move(m_InputQueue.front());
    m_InputQueue.pop_front();
    CThreadTaskFunc* task = AliveTask(next);
    if (task && IsAliveObject(task->Owner())) {
      m_spCurrentTask.Assign(task);
      return true;
    }
  }
  return false;
}

bool CContextDefinition::StartCurrentTask() {
  CThreadTaskFunc* task = m_spCurrentTask.Peek();
  CBackgroundTask& body = *task->Body();
  if (!m_pWorker || !m_pWorker->IsRunning()) {
    DropCurrentTask();
    return false;
  }
  if (body.WantsProgressEvent()) RegisterProgress(body);
  InvokeNoParams(task->Owner(), M_OnBeforeThreadTaskStarted);
  if (m_spCurrentTask.Peek() != task) return m_spCurrentTask.Peek() != nullptr;
  if (!m_pWorker) {
    DropCurrentTask();
    return false;
  }
  if (HasPendingError()) {
    // Not started: the failed result reaches the owner through the loop, in a
    // context of its own, and the lane goes on from there.
    body.SetFailure(kTaskNotStarted, {});
    if (!ArmFinishedEvent()) return false;
    m_pWorker->FinishedEvent().Set();
    return true;
  }
  if (!ArmFinishedEvent()) return false;
  body.SetPauseGate(m_pWorker->Gate());
  m_pWorker->StartBody(task->SharedBody());
  return true;
}

bool CContextDefinition::ArmFinishedEvent() {
  qv::Event& finished = m_pWorker->FinishedEvent();
  if (finished.Reset() && RegisterWin32Object(finished, this)) return true;
  QV_GENERAL_ERROR("CContextDefinition:CheckInputQueueAndDoTask");
  DropCurrentTask();
  return false;
}

void CContextDefinition::DropCurrentTask() {
  UnregisterProgress();
  const CTTPtr<CThreadTaskFunc> task = std::move(m_spCurrentTask);
  task.Peek()->Body()->SetFailure(kTaskNotStarted, {});
  CFunc* owner = task.Peek()->Owner();
  if (IsAliveObject(owner)) InvokeNoParams(owner, M_OnAfterThreadTaskFinished);
}

void CContextDefinition::RegisterProgress(CBackgroundTask& body) {
  qv::Event& progress = m_pWorker->ProgressEvent();
  body.HandOverProgress(m_pWorker->Lock(), progress);
  progress.Reset();
  if (RegisterWin32Object(progress, m_spCurrentTask.Peek()->Owner())) m_pProgressHandle = &progress;
}

void CContextDefinition::UnregisterProgress() {
  if (!m_pProgressHandle) return;
  UnregisterWin32Object(*m_pProgressHandle);
  m_pProgressHandle = nullptr;
}

bool CContextDefinition::ReleaseThreadResource() {
  if (!UnregisterWin32Object(m_pWorker->FinishedEvent())) {
    QV_GENERAL_ERROR("CContextDefinition:ReleaseThreadResource");
    return false;
  }
  if (m_pProgressHandle) {
    if (!UnregisterWin32Object(*m_pProgressHandle)) {
      QV_GENERAL_ERROR("CContextDefinition:ReleaseThreadResource");
      return false;
    }
    m_pProgressHandle = nullptr;
  }
  return true;
}

void CContextDefinition::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  if (!QV_CHECK(m_spCurrentTask.Peek() && m_pWorker)) return;
  if (!ReleaseThreadResource()) return;
  {
    const CTTPtr<CThreadTaskFunc> task = std::move(m_spCurrentTask);
    CFunc* owner = task.Peek()->Owner();
    if (IsAliveObject(owner)) InvokeNoParams(owner, M_OnAfterThreadTaskFinished);
  }
  if (m_spPendingRelease && m_pWorker) {
    const CSPtr waiting = m_pWorker->ContextToRelease();
    if (waiting) static_cast<CContextDefinition*>(waiting.Get())->ReleaseWorker();
    m_spPendingRelease.Release();
    return;
  }
  // The next task is a unit of work of its own: an error the last owner left
  // must not keep it from starting.
  const ScopedReportingContext next;
  CheckInputQueueAndDoTask();
}

int CContextDefinition::RemoveCriterion(CThreadCriterion* criterion, int freeFlag) {
  const CID id = criterion->Identifier();
  CThreadTaskFunc* current = m_spCurrentTask.Peek();
  if (current && current->Body()->CriterionId() == id) {
    CBackgroundTask* body = current->Body();
    body->Cancel();
    if (const auto& gate = body->PauseGate()) gate->WakeWaiters();
  }
  std::erase_if(m_InputQueue, [&](const CWPtr& queued) {
    const CThreadTaskFunc* task = AliveTask(queued);
    return !task || task->Body()->CriterionId() == id;
  });

  if (m_Criteria.size() > 1) {
    if (!freeFlag) return 0;
    bool found = false;
    std::erase_if(m_Criteria, [&](const CWPtr& entry) {
      if (entry.Get() == criterion) found = true;
      return entry.Get() == criterion || !AliveCriterion(entry);
    });
    QV_CHECK(found);
    criterion->SetWorkerKey(NullCID);
    return 0;
  }
  if (m_Criteria.size() == 1 && freeFlag) {
    // A worker is never given back while it may still run a body, whichever
    // criterion that body came from.
    if (current) {
      if (m_pWorker && !m_spPendingRelease) {
        m_spPendingRelease.Assign(this);
        m_pWorker->ContextToRelease().Assign(this);
      }
      return 0;
    }
    m_Criteria.clear();
    criterion->SetWorkerKey(NullCID);
    return 1;
  }
  return 0;
}

void CContextDefinition::UnbindCriteria() {
  QV_CHECK(m_Criteria.size() == 1);
  const auto criteria = std::move(m_Criteria);
  m_Criteria.clear();
  for (const CWPtr& entry : criteria) {
    if (CThreadCriterion* criterion = AliveCriterion(entry)) criterion->SetWorkerKey(NullCID);
  }
}

void CContextDefinition::CancelPendingRelease() {
  if (!m_spPendingRelease) return;
  if (m_pWorker) m_pWorker->ContextToRelease().Release();
  UnbindCriteria();
  const CSPtr self = std::move(m_spPendingRelease);
}

void CContextDefinition::ReleaseWorker() {
  const CSPtr self = std::move(m_spPendingRelease);
  m_spCurrentTask.Release();
  UnbindCriteria();
  if (!m_pWorker) return;
  m_pWorker->ContextToRelease().Release();
  CWorkerThread* worker = m_pWorker;
  UnbindWorker();
  if (CBackgroundOperation* operation = CBackgroundOperation::Find())
    operation->ReleaseThread(worker);
}

bool CContextDefinition::ServesGroupKey(const CID& groupKey) const {
  return std::any_of(m_Criteria.begin(), m_Criteria.end(), [&](const CWPtr& entry) {
    const CThreadCriterion* criterion = AliveCriterion(entry);
    return criterion && criterion->GroupKey() == groupKey;
  });
}

void CContextDefinition::UnregisterObjectID() {
  UnbindWorker();
  CStdFunc::UnregisterObjectID();
}
