/*
 * Tells idle time from activity by counting input between periodic checks. Starting subscribes to
 * the hook manager's mouse and keyboard events and schedules the check. The input handlers raise
 * the counts; the check reads and clears them to move the idle state. Entering or leaving idle
 * writes a trace line and then fires the matching event.
 */
#include "app/PowerManager.h"

#include "app/TraceLines.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/threads/Scheduler.h"
#include "settings/localisation/LocText.h"

namespace {

constexpr CID kIdleBeginText("on_begin_idle_caption");
constexpr CID kIdleEndText("on_end_idle_caption");

// Start-up makes the power manager among the first objects, through the hooks
// this layer installs in the framework.
void MakePowerManager() {
  CThreadGlobals::Instance().CreateGlobalObject(CPowerManager::ClassKey());
}
void DropPowerManager() { DropGlobalObject(CPowerManager::ClassKey()); }
// The comma expression gives the constant a value, so the hooks are installed during static
// initialisation, without a call from elsewhere.
const bool g_powerManagerInstalled =
    (qv::InstallPowerManager({MakePowerManager, DropPowerManager}), true);

}  // namespace

QV_REGISTER_CLASS(CPowerManager)
QV_REGISTER_METHOD(CPowerManager, MouseEvent)
QV_REGISTER_METHOD(CPowerManager, KeyboardEvent)
QV_REGISTER_METHOD(CPowerManager, CheckIdleStateEvent)

void CPowerManager::PostConstruct() {
  m_nMouseEvents = m_nKeyboardEvents = 0;
  m_nIdleState = kActive;
  m_nQuietChecks = 0;
  m_bStarted = 0;
  CFuncWEvents::PostConstruct();
}

void CPowerManager::UnregisterObjectID() {
  // Detection ends before the base class unregisters the object, because the event handlers and
  // the scheduler entry refer to it.
  StopIdleDetection();
  CFuncWEvents::UnregisterObjectID();
}

bool CPowerManager::StartIdleDetection() {
  if (m_bStarted) return true;
  if (!m_spHookManager.Peek()) m_spHookManager.Assign(FindGlobalObject<CHookManager>());
  CHookManager* hooks = m_spHookManager.Peek();
  if (!hooks) return false;
  // Zero for both messages is taken to mean that no hook is registered yet; otherwise the existing
  // one is used and only the handlers are added.
  if (hooks->MouseMessage() == 0 && hooks->KeyboardMessage() == 0) {
    // A source that opened but does not answer stays open for the next try.
    if (!hooks->LoadIdleSource() || !hooks->RegisterHook()) return false;
  }
  AddEventHandler(hooks, M_MouseEvent, this);
  AddEventHandler(hooks, M_KeyboardEvent, this);
  CScheduler* scheduler = FindGlobalObject<CScheduler>();
  if (!scheduler) return false;
  scheduler->SetEntry(this, M_CheckIdleStateEvent, kCheckPeriod, 1);
  m_bStarted = 1;
  return true;
}

bool CPowerManager::StopIdleDetection() {
  // A destroyed hook manager is left alone, but the scheduler entry is removed and the counts are
  // cleared in either case.
  if (CHookManager* hooks = m_spHookManager.Peek(); hooks && !hooks->IsDestroyed()) {
    hooks->UnhookAndFree();
    RemoveEventHandler(hooks, M_MouseEvent, this);
    RemoveEventHandler(hooks, M_KeyboardEvent, this);
  }
  if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
    scheduler->RemoveEntry(this, M_CheckIdleStateEvent);
  m_nMouseEvents = m_nKeyboardEvents = 0;
  m_bStarted = 0;
  return true;
}

void CPowerManager::MMouseEvent(DaValueList&, DaValueList&) { OnInput(m_nMouseEvents); }

void CPowerManager::MKeyboardEvent(DaValueList&, DaValueList&) { OnInput(m_nKeyboardEvents); }

void CPowerManager::MCheckIdleStateEvent(DaValueList&, DaValueList&) { UpdateIdleState(); }

// While idle the first input ends the idle period at once, and counts again
// so that the next check also sees it.
void CPowerManager::OnInput(int32_t& count) {
  ++count;
  // Example: while idle, one mouse event raises the count from 0 to 1, the update makes the state
  // active and clears it, and the second increment leaves 1. The next check thus still finds
  // input, and idle needs two quiet checks after that one.
  if (m_nIdleState != kIdle) return;
  UpdateIdleState();
  ++count;
}

// Idle takes two checks in a row without input: kActive, kOneQuietCheck, kIdle. Input in between
// leads back to kActive. Further quiet checks while idle only raise m_nQuietChecks, so the begin
// event fires once per idle period.
void CPowerManager::UpdateIdleState() {
  if (m_nMouseEvents != 0 || m_nKeyboardEvents != 0) {
    if (m_nIdleState == kIdle) {
      LogIdleStateChange(false);
      FireEventByKey(M_IdleEndEvent);
    }
    m_nIdleState = kActive;
    m_nQuietChecks = 0;
  } else {
    ++m_nQuietChecks;
    if (m_nIdleState == kActive) {
      m_nIdleState = kOneQuietCheck;
    } else if (m_nIdleState == kOneQuietCheck) {
      m_nIdleState = kIdle;
      LogIdleStateChange(true);
      FireEventByKey(M_IdleBeginEvent);
    }
  }
  // Cleared at every check, so that each one judges only the input since the one before.
  m_nMouseEvents = m_nKeyboardEvents = 0;
}

void LogIdleStateChange(bool begin) {
  qv::AddTraceLine(qv::kTraceActivity, GetLocText(begin ? kIdleBeginText : kIdleEndText));
}
