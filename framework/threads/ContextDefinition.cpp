#include "framework/threads/ContextDefinition.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"

namespace {

// The owner of a lane's progress timer: the loop tells an owner only that one
// of its handles fired, and the lane must tell progress from completion.
class CLaneProgressRelay : public CStdFunc {
  QV_DECLARE_CLASS(CLaneProgressRelay, CStdFunc)
 public:
  void MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
    auto* lane = static_cast<CContextDefinition*>(m_wpLane.Get());
    if (IsAliveObject(lane)) lane->ForwardProgress();
  }

  CWPtr m_wpLane;
};

}  // namespace

QV_REGISTER_CLASS(CContextDefinition)
QV_REGISTER_METHOD(CContextDefinition, OnWin32ObjectSignaled)
QV_REGISTER_CLASS(CLaneProgressRelay)
QV_REGISTER_METHOD(CLaneProgressRelay, OnWin32ObjectSignaled)

namespace {

// How often the owners of tasks that marked progress are told: a copy shows
// its bytes going across without a wake of this thread per copy.
constexpr uint64_t kProgressPeriod = 500'000;  // 100-nanosecond units: 50 ms

CThreadTaskFunc* AliveTask(const CWPtr& task) {
  return LiveCast<CThreadTaskFunc>(task.Get());
}

CThreadCriterion* AliveCriterion(const CWPtr& criterion) {
  return LiveCast<CThreadCriterion>(criterion.Get());
}

}  // namespace

CThreadTaskFunc* CContextDefinition::CurrentTask() const {
  return m_Handed.empty() ? m_spHanding.Peek() : m_Handed.front().task.Peek();
}

void CContextDefinition::UnbindWorker() {
  if (!m_pWorker) return;
  UnregisterEvents();
  m_pWorker = nullptr;
}

int CContextDefinition::PutTask(CThreadTaskFunc* task, CThreadCriterion* criterion) {
  if (!IsAliveObject(task) || !task->Body()) return 1;
  task->Body()->SetCriterionId(criterion->Identifier());
  m_InputQueue.push_back({CWPtr(task), std::max<size_t>(criterion->RunAhead(), 1)});
  CancelPendingRelease();
  CheckInputQueueAndDoTask();
  return 1;
}

void CContextDefinition::CheckInputQueueAndDoTask() {
  // Called again by an owner told of its start: the hand-over under way goes
  // on with the queue.
  if (m_spHanding.Peek()) return;
  const CSPtr self(this);
  if (!TakeNextTask()) return;
  HandOverTask();
  // Each further task is a unit of work of its own: an error the last owner
  // left must not keep it from starting.
  while (TakeNextTask()) {
    const ScopedReportingContext next;
    HandOverTask();
  }
}

bool CContextDefinition::TakeNextTask() {
  while (!m_InputQueue.empty() && m_Handed.size() < m_InputQueue.front().runAhead) {
    const CWPtr next = std::move(m_InputQueue.front().task);
    m_InputQueue.pop_front();
    CThreadTaskFunc* task = AliveTask(next);
    if (task && IsAliveObject(task->Owner())) {
      m_spHanding.Assign(task);
      return true;
    }
  }
  return false;
}

void CContextDefinition::HandOverTask() {
  CThreadTaskFunc* task = m_spHanding.Peek();
  CBackgroundTask& body = *task->Body();
  if (!m_pWorker || !m_pWorker->IsRunning()) {
    DropHandedTask();
    return;
  }
  InvokeNoParams(task->Owner(), M_OnBeforeThreadTaskStarted);
  if (m_spHanding.Peek() != task) return;
  if (!m_pWorker) {
    DropHandedTask();
    return;
  }
  const bool wantsProgress = body.WantsProgressEvent() != 0;
  if (!ArmEvents(wantsProgress)) {
    DropHandedTask();
    return;
  }
  // Refused by its owner: the failed result reaches the owner through the
  // loop in its turn, in a context of its own, and the lane goes on from there.
  const bool refused = HasPendingError();
  if (refused) {
    body.SetFailure(kTaskNotStarted, {});
  } else {
    if (wantsProgress && m_bProgressRegistered) body.HandOverProgress(m_pWorker->Lock());
    body.SetPauseGate(m_pWorker->Gate());
  }
  m_Handed.push_back({std::move(m_spHanding), wantsProgress});
  m_pWorker->StartBody(task->SharedBody(), !refused);
}

bool CContextDefinition::ArmEvents(bool wantsProgress) {
  if (!m_bFinishedRegistered) {
    qv::Event& finished = m_pWorker->FinishedEvent();
    if (!finished.Reset() || !RegisterWin32Object(finished, this)) {
      QV_GENERAL_ERROR("CContextDefinition:CheckInputQueueAndDoTask");
      return false;
    }
    m_bFinishedRegistered = true;
  }
  if (wantsProgress && !m_bProgressRegistered) RegisterProgress();
  return true;
}

void CContextDefinition::DropHandedTask() {
  const CTTPtr<CThreadTaskFunc> task = std::move(m_spHanding);
  task.Peek()->Body()->SetFailure(kTaskNotStarted, {});
  CFunc* owner = task.Peek()->Owner();
  if (IsAliveObject(owner)) InvokeNoParams(owner, M_OnAfterThreadTaskFinished);
}

void CContextDefinition::RegisterProgress() {
  if (!m_spProgressRelay) {
    auto* relay = new CLaneProgressRelay();
    m_spProgressRelay = CSPtr(relay);
    relay->m_wpLane.Assign(this);
  }
  try {
    if (!m_pProgressTimer) m_pProgressTimer = std::make_unique<qv::WaitableTimer>();
  } catch (const std::system_error&) {
    return;  // the tasks run without progress
  }
  if (!m_pProgressTimer->SetRelative(kProgressPeriod, kProgressPeriod)) return;
  m_bProgressRegistered = RegisterWin32Object(*m_pProgressTimer, m_spProgressRelay.Get()) != 0;
  if (!m_bProgressRegistered) m_pProgressTimer->Cancel();
}

bool CContextDefinition::UnregisterProgress() {
  if (!m_bProgressRegistered) return true;
  m_bProgressRegistered = false;
  m_pProgressTimer->Cancel();
  return UnregisterWin32Object(*m_pProgressTimer) != 0;
}

void CContextDefinition::ForwardProgress() {
  const CSPtr self(this);
  std::vector<CWPtr> owners;
  // Dozens of tasks may be handed at once; only those that signalled are told.
  for (const Handed& handed : m_Handed)
    if (handed.wantsProgress && handed.task.Peek()->Body()->TakeProgressSignal())
      owners.emplace_back(handed.task.Peek()->Owner());
  for (const CWPtr& owner : owners)
    if (IsAliveObject(owner.Get())) InvokeNoParams(owner.Get(), M_OnWin32ObjectSignaled);
}

void CContextDefinition::UnregisterEvents() {
  if (m_bFinishedRegistered) UnregisterWin32Object(m_pWorker->FinishedEvent());
  m_bFinishedRegistered = false;
  UnregisterProgress();
}

bool CContextDefinition::ReleaseThreadResource() {
  if (m_bFinishedRegistered && !UnregisterWin32Object(m_pWorker->FinishedEvent())) {
    QV_GENERAL_ERROR("CContextDefinition:ReleaseThreadResource");
    return false;
  }
  m_bFinishedRegistered = false;
  if (!UnregisterProgress()) {
    QV_GENERAL_ERROR("CContextDefinition:ReleaseThreadResource");
    return false;
  }
  return true;
}

void CContextDefinition::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  if (!QV_CHECK(m_pWorker)) return;
  const CSPtr self(this);
  // What the ended bodies published reaches their owners before their ends.
  // The count is taken first: a body that ends between the two steps is then
  // left for the next signal, where forwarding first would complete it with
  // the progress it published after the forwarding unsent.
  const size_t finished = m_pWorker->TakeFinishedCount();
  if (m_bProgressRegistered) ForwardProgress();
  if (!QV_CHECK(finished <= m_Handed.size())) return;
  CompleteFinishedTasks(finished);
  if (m_spPendingRelease && m_pWorker) {
    if (!m_Handed.empty()) return;
    const CSPtr waiting = m_pWorker->ContextToRelease();
    if (waiting) static_cast<CContextDefinition*>(waiting.Get())->ReleaseWorker();
    m_spPendingRelease.Release();
    return;
  }
  const ScopedReportingContext next;
  CheckInputQueueAndDoTask();
}

void CContextDefinition::CompleteFinishedTasks(size_t finished) {
  std::vector<CTTPtr<CThreadTaskFunc>> ended;
  ended.reserve(finished);
  for (size_t i = 0; i < finished; ++i) {
    ended.push_back(std::move(m_Handed.front().task));
    m_Handed.pop_front();
  }
  if (m_Handed.empty() && !ReleaseThreadResource()) return;
  for (const CTTPtr<CThreadTaskFunc>& task : ended) {
    // Each completion is a unit of work of its own, as if it came alone.
    const ScopedReportingContext completion;
    CFunc* owner = task.Peek()->Owner();
    if (IsAliveObject(owner)) InvokeNoParams(owner, M_OnAfterThreadTaskFinished);
  }
}

int CContextDefinition::RemoveCriterion(CThreadCriterion* criterion, int freeFlag) {
  const CID id = criterion->Identifier();
  const auto cancel = [](CBackgroundTask& body) {
    body.Cancel();
    if (const auto& gate = body.PauseGate()) gate->WakeWaiters();
  };
  if (CThreadTaskFunc* handing = m_spHanding.Peek();
      handing && handing->Body()->CriterionId() == id)
    cancel(*handing->Body());
  // The oldest handed task completes, cancelled, whether or not its body
  // started yet, as a lone task would; a later one that has not started is
  // taken back like a queued task. All are taken back before any is
  // cancelled: a cancelled body ends at once and the worker starts the next.
  bool oldest = true;
  std::erase_if(m_Handed, [&](const Handed& handed) {
    const CBackgroundTask* body = handed.task.Peek()->Body();
    const bool first = std::exchange(oldest, false);
    return !first && body->CriterionId() == id && m_pWorker && m_pWorker->Withdraw(body);
  });
  for (const Handed& handed : m_Handed)
    if (handed.task.Peek()->Body()->CriterionId() == id) cancel(*handed.task.Peek()->Body());
  std::erase_if(m_InputQueue, [&](const Queued& queued) {
    const CThreadTaskFunc* task = AliveTask(queued.task);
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
    if (CurrentTask()) {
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
  m_Handed.clear();
  m_spHanding.Release();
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
  UnregisterProgress();
  CStdFunc::UnregisterObjectID();
}
