/*
 * Keeps a task's outcome either as ready texts or as an error info that the first reader turns
 * into texts; each setter clears what the other left, so the last one called decides.
 */
#include "framework/threads/ThreadTask.h"

#include "framework/errors/ErrorInfoTexts.h"

QV_REGISTER_CLASS(CThreadTaskFunc)

void CBackgroundTask::SetResult(qv::HRESULT result) {
  m_nResult = result;
  m_spErrorInfo = qv::TakeThreadErrorInfo();
  m_StrMessage.clear();
  m_StrLabel.clear();
}

void CBackgroundTask::SetFailure(qv::HRESULT result, std::string message) {
  m_nResult = result;
  m_spErrorInfo.Reset();
  m_StrMessage = std::move(message);
  m_StrLabel.clear();
}

void CBackgroundTask::ReadErrorTexts() const {
  // Nothing is held after the first read or after SetFailure, so the stored texts stay as they
  // are.
  if (!m_spErrorInfo) return;
  qv::ReadErrorInfoTexts(m_spErrorInfo.Get(), m_StrLabel, m_StrMessage);
  m_spErrorInfo.Reset();
}

const std::string& CBackgroundTask::Message() const {
  ReadErrorTexts();
  return m_StrMessage;
}

const std::string& CBackgroundTask::Label() const {
  ReadErrorTexts();
  return m_StrLabel;
}

void CBackgroundTask::ReplaceMessage(std::string message) {
  // Converted first: a later read would otherwise overwrite the new message, and the label would
  // not be filled in.
  ReadErrorTexts();
  m_StrMessage = std::move(message);
}

bool CBackgroundTask::PollCancel() {
  if (m_spPauseGate) m_spPauseGate->WaitWhilePaused([this] { return IsCancelled(); });
  return IsCancelled();
}

CSPtr CThreadTaskFunc::Create(CFunc* owner, std::unique_ptr<CBackgroundTask> body) {
  CSPtr created = CreateObjectByClassKey(ClassKey());
  auto* task = static_cast<CThreadTaskFunc*>(created.Get());
  task->SetOwner(owner);
  task->SetBody(std::move(body));
  return created;
}
