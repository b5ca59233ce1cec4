/*
 * Limits how often an owner is called while changes keep arriving. A restart with no timer pending
 * calls the owner at once and starts the delay; restarts during the delay only set the rearm flag.
 * The timer calls the owner in either case, and the flag decides whether another delay follows.
 * With restarts at 0 and 0.2 s, the calls come at 0, 0.5 and 1 s.
 */
#include "framework/threads/TimeObserver.h"

#include <new>

#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"

QV_REGISTER_CLASS(CTimeObserver)
QV_REGISTER_CLASS(CGroupTimeObserver)

CTimeObserver::~CTimeObserver() { ReleaseFuncCallback(m_spTimerCallback); }

int CTimeObserver::Initialize(CFunc* owner, const CID& method) {
  m_bPending = 0;
  ReleaseFuncCallback(m_spTimerCallback);
  m_wpOwner.Assign(owner);
  m_cidMethod = method;
  m_nDelay = kDefaultDelay;
  auto* callback =
      new (std::nothrow) CFuncCallback(this, [](void* target, DaValueList&, DaValueList&) {
        static_cast<CTimeObserver*>(target)->OnTimer();
      });
  if (!callback) {
    QV_GENERAL_ERROR("CTimeObserver::Initialize");
    return 0;
  }
  m_spTimerCallback.Assign(callback);
  return 1;
}

int CTimeObserver::Restart() {
  // This path leaves a pending timer and the rearm flag untouched, so a delay already running
  // still ends with its own call.
  if (ImmediateNotifyCount.load() > 0) {
    Notify();
    return 1;
  }
  if (m_bPending) {
    m_bRearm = 1;
    return 1;
  }
  Notify();
  m_bRearm = 0;
  Schedule();
  return 1;
}

void CTimeObserver::Schedule() {
  CScheduler* scheduler = FindGlobalObject<CScheduler>();
  // Without a scheduler or callback nothing stays pending, so the next restart notifies directly
  // instead of waiting for a timer.
  m_bPending = scheduler && m_spTimerCallback
                   ? scheduler->SetEntry(m_spTimerCallback.Get(), M_ScheduleEvent, m_nDelay, 0)
                   : 0;
}

void CTimeObserver::OnTimer() {
  m_bPending = 0;
  Notify();
  if (m_bRearm) {
    m_bRearm = 0;
    Schedule();
  }
}

void CTimeObserver::Notify() {
  const CSPtr owner = m_wpOwner.Lock();
  if (IsAliveObject(owner.Get())) Invoke1(owner.Get(), m_cidMethod, PR_Def, DaValue::Weak(nullptr));
}

int CGroupTimeObserver::AddID(const CID& id) {
  m_Entries[id] = true;
  return Restart();
}

void CGroupTimeObserver::Notify() {
  const CSPtr owner = m_wpOwner.Lock();
  if (!IsAliveObject(owner.Get())) return;
  for (auto& [id, marked] : m_Entries) {
    if (!marked) continue;
    // Unmarked before the call, so that an ID added again while the owner runs keeps its new mark.
    marked = false;
    Invoke2(owner.Get(), m_cidMethod, PR_Def, DaValue::Weak(nullptr), PR_Item, id);
  }
}
