#include "framework/threads/ThreadTask.h"

QV_REGISTER_CLASS(CThreadTaskFunc)

namespace {

thread_local std::optional<ThreadErrorInfo> t_errorInfo;

// The message of the storage layer's extended error information. The system
// key names a user text; until localised texts exist, the key's own text
// stands for it, with and without the description as its parameter.
std::string SyncErrorMessage(const ThreadErrorInfo& info) {
  if (info.hasNoSystemCode) return info.description;
  const bool none = !info.systemKey || info.systemKey->Bytes() == std::array<uint8_t, 16>{};
  return none ? std::string() : info.systemKey->ToString();
}

}  // namespace

void SetThreadErrorInfo(ThreadErrorInfo info) { t_errorInfo = std::move(info); }

std::optional<ThreadErrorInfo> TakeThreadErrorInfo() {
  std::optional<ThreadErrorInfo> taken = std::move(t_errorInfo);
  t_errorInfo.reset();
  return taken;
}

void CBackgroundTask::SetResult(qv::HRESULT result) {
  m_nResult = result;
  m_StrMessage.clear();
  m_StrLabel.clear();
  const std::optional<ThreadErrorInfo> info = TakeThreadErrorInfo();
  if (!info) return;
  if (!info->hasSyncErrorInfo) {
    m_StrMessage = info->description;
    return;
  }
  if (info->label) m_StrLabel = *info->label;
  m_StrMessage = SyncErrorMessage(*info);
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
