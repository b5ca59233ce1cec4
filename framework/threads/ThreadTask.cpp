#include "framework/threads/ThreadTask.h"

#include "framework/errors/ErrorInfoTexts.h"

QV_REGISTER_CLASS(CThreadTaskFunc)

void CBackgroundTask::SetResult(qv::HRESULT result) {
  m_nResult = result;
  qv::TakeThreadErrorTexts(m_StrLabel, m_StrMessage);
}

void CBackgroundTask::SetFailure(qv::HRESULT result, std::string message) {
  m_nResult = result;
  m_StrMessage = std::move(message);
  m_StrLabel.clear();
}

bool CBackgroundTask::PollCancel() {
  if (m_spPauseGate) m_spPauseGate->WaitWhilePaused([this] { return IsCancelled(); });
  return IsCancelled();
}

void CBackgroundTask::HandOverProgress(std::mutex& lock, qv::Event& event) {
  m_pProgressLock = &lock;
  m_pProgressEvent = &event;
}

CSPtr CThreadTaskFunc::Create(CFunc* owner, std::unique_ptr<CBackgroundTask> body) {
  CSPtr created = CreateObjectByClassKey(ClassKey());
  auto* task = static_cast<CThreadTaskFunc*>(created.Get());
  task->SetOwner(owner);
  task->SetBody(std::move(body));
  return created;
}
