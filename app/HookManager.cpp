#include "app/HookManager.h"

#include <utility>

#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"

QV_REGISTER_CLASS(CHookManager)
QV_REGISTER_METHOD(CHookManager, PollIdleTime)

namespace {

CHookManager::IdleSourceOpener g_opener = nullptr;

}  // namespace

CHookManager::IdleSourceOpener CHookManager::SetIdleSourceOpener(IdleSourceOpener opener) {
  return std::exchange(g_opener, opener);
}

void CHookManager::UnregisterObjectID() {
  UnhookAndFree();
  CFuncWEvents::UnregisterObjectID();
}

bool CHookManager::LoadIdleSource() {
  if (!m_pSource) m_pSource = g_opener ? g_opener() : qv::OpenIdleTimeSource();
  return m_pSource != nullptr;
}

bool CHookManager::RegisterHook() {
  CScheduler* scheduler = FindGlobalObject<CScheduler>();
  if (!m_pSource || !scheduler || !m_pSource->IdleMilliseconds(m_nLastIdle)) return false;
  m_LastLookAt = std::chrono::steady_clock::now();
  scheduler->SetEntry(this, M_PollIdleTime, kPollPeriod, 1);
  m_nMouseMessage = qv::RegisterMessageName(kMouseHookMessageName);
  m_nKeyboardMessage = qv::RegisterMessageName(kKeyboardHookMessageName);
  return true;
}

bool CHookManager::UnhookAndFree() {
  if (!m_pSource) return false;
  if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
    scheduler->RemoveEntry(this, M_PollIdleTime);
  m_pSource.reset();
  m_nMouseMessage = m_nKeyboardMessage = 0;
  return true;
}

void CHookManager::MPollIdleTime(DaValueList&, DaValueList&) {
  uint64_t idle = 0;
  if (!m_pSource || !m_pSource->IdleMilliseconds(idle)) return;
  const auto now = std::chrono::steady_clock::now();
  const auto sinceLastLook =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - m_LastLookAt).count();
  // Input came since the last look when the idle time fell, or when it is
  // shorter than the time since that look: a look that came late, with the
  // last one taken just after an input, sees the second only (the slack
  // covers the display's and our clock's steps).
  constexpr int64_t kClockSlackMs = 100;
  const bool input = idle < m_nLastIdle || static_cast<int64_t>(idle) + kClockSlackMs < sinceLastLook;
  m_nLastIdle = idle;
  m_LastLookAt = now;
  if (input) FireEventByKey(M_MouseEvent);
}
