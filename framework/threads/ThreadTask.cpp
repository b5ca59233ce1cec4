#include "framework/threads/ThreadTask.h"

#include "framework/errors/ErrorInfoTexts.h"

QV_REGISTER_CLASS(CThreadTaskFunc)

void CBackgroundTask::SetResult(qv::HRESULT result) {
  m_nResult = result;
  m_StrMessage.clear();
  m_StrLabel.clear();
  m_spErrorInfo = qv::TakeThreadErrorInfo();
}

void CBackgroundTask::SetFailure(qv::HRESULT result, std::string message) {
  m_nResult = result;
  m_StrMessage = std::move(message);
  m_StrLabel.clear();
  m_spErrorInfo.Reset();
}

void CBackgroundTask::ReadErrorInfo() const {
  if (!m_spErrorInfo) return;
  const qv::ComPtr<qv::IErrorInfo> info = std::move(m_spErrorInfo);
  qv::ReadErrorInfoTexts(info.Get(), m_StrLabel, m_StrMessage);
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
