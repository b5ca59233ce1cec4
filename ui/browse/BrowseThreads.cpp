/*
 * Queues browse tasks on the background operation and takes their start and end to the dialog
 * through the message loop. An adapter holds itself from queueing until completion. If the dialog
 * still lives then, it is told and decides the next step. If not, the adapter queues a closing
 * task for a session the task holds, and once that has ended the lane is given back.
 */
#include "ui/browse/BrowseThreads.h"

#include <utility>

#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CExplorerThreadCriterion)
QV_REGISTER_CLASS(CExplorerBackGroundThreadAdapter)
QV_REGISTER_METHOD(CExplorerBackGroundThreadAdapter, OnBeforeThreadTaskStarted)
QV_REGISTER_METHOD(CExplorerBackGroundThreadAdapter, OnAfterThreadTaskFinished)

void CExplorerThreadCriterion::PostConstruct() {
  CThreadCriterion::PostConstruct();
  SetGroupKey(kBrowseKind);
}

CSPtr CExplorerBackGroundThreadAdapter::InitializeAdapter(
    CBrowseMessageTarget* target, std::weak_ptr<const int> life,
    std::unique_ptr<qv::browse::CBrowseTask> task, CThreadCriterion* criterion) {
  constexpr const char* kPlace = "CExplorerBackGroundThreadAdapter::InitializeAdapter";
  CSPtr made = CreateObjectByClassKey(ClassKey());
  auto* adapter = static_cast<CExplorerBackGroundThreadAdapter*>(made.Get());
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (!adapter || !task || !criterion || !background) {
    QV_GENERAL_ERROR(kPlace);
    return CSPtr();
  }
  adapter->m_TaskPtr = CTTPtr<CThreadTaskFunc>(CThreadTaskFunc::Create(adapter, std::move(task)));
  if (!adapter->m_TaskPtr.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return CSPtr();
  }
  adapter->m_pTarget = target;
  adapter->m_DialogLife = std::move(life);
  adapter->m_spCriterion = CSPtr(criterion);
  // The hold on itself is taken before AddTask, so that no completion can come ahead of it. When
  // the task is refused the hold must be dropped, or the adapter would keep itself alive for good.
  adapter->m_spSelf = made;
  if (!background->AddTask(adapter->m_TaskPtr.Peek(), criterion)) {
    adapter->m_spSelf.Release();
    QV_GENERAL_ERROR(kPlace);
    return CSPtr();
  }
  return made;
}

qv::browse::CBrowseTask* CExplorerBackGroundThreadAdapter::Task() const {
  const CThreadTaskFunc* task = m_TaskPtr.Peek();
  return task ? static_cast<qv::browse::CBrowseTask*>(task->Body()) : nullptr;
}

void CExplorerBackGroundThreadAdapter::CancelTask() const {
  if (qv::browse::CBrowseTask* task = Task()) task->Cancel();
}

void CExplorerBackGroundThreadAdapter::Post(uint64_t finished) const {
  qv::browse::CBrowseTask* task = Task();
  // The life is read here and again in the posted call, as the plain target pointer is valid only
  // while it lasts.
  if (!task || !m_pTarget || m_DialogLife.expired()) return;
  const uint64_t kind = static_cast<uint64_t>(task->Kind());
  // The dialog may end before the loop comes to the message.
  CMessageLoop::Instance().Queue().PostCall(
      [target = m_pTarget, life = m_DialogLife, kind, finished] {
        if (!life.expired()) target->OnBackGroundThreadMessage(kind, finished);
      });
}

void CExplorerBackGroundThreadAdapter::MOnBeforeThreadTaskStarted(DaValueList&, DaValueList&) {
  Post(0);
}

void CExplorerBackGroundThreadAdapter::MOnAfterThreadTaskFinished(DaValueList&, DaValueList&) {
  // Ends the adapter's hold on itself; the local one keeps it alive until this method returns.
  const CSPtr self = std::exchange(m_spSelf, CSPtr());
  if (m_pTarget && !m_DialogLife.expired()) {
    Post(1);
    return;
  }
  FinishWithoutDialog();
}

void CExplorerBackGroundThreadAdapter::FinishWithoutDialog() {
  qv::browse::CBrowseTask* task = Task();
  auto* criterion = static_cast<CThreadCriterion*>(m_spCriterion.Get());
  // An opening, scan or creation that holds a storage is followed by one closing task. That task
  // has a null target, so its own end comes here again, and its kind leads past this branch: scan,
  // close, release.
  if (task && task->Kind() != qv::browse::kCloseSession && task->m_spSystem) {
    auto close = std::make_unique<qv::browse::CBrowseCloseSessionTask>();
    close->m_spSystem = std::move(task->m_spSystem);
    if (InitializeAdapter(nullptr, {}, std::move(close), criterion)) return;
  }
  // Nothing of the dialog's is left on the lane: it goes back to the pool,
  // once this completion has returned.
  CMessageLoop::Instance().Queue().PostCall([held = m_spCriterion] {
    CBackgroundOperation* background = CBackgroundOperation::Find();
    auto* released = static_cast<CThreadCriterion*>(held.Get());
    if (background && IsAliveObject(released)) background->ReleaseCriterion(released, 1);
  });
}
