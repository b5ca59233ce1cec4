// CPowerManager: the application-wide watcher of idle time, the global object
// "C_CPowerManager", made among the first objects at start-up. While idle
// detection runs it counts the hook manager's input events and checks every
// 30 seconds: after two checks in a row without input it fires
// "M_IdleBeginEvent", and on the first input afterwards "M_IdleEndEvent".
#pragma once

#include <cstdint>

#include "app/HookManager.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"

inline constexpr CID M_CheckIdleStateEvent("M_CheckIdleStateEvent");
inline constexpr CID M_IdleBeginEvent("M_IdleBeginEvent");
inline constexpr CID M_IdleEndEvent("M_IdleEndEvent");

class CPowerManager : public CFuncWEvents {
  QV_DECLARE_CLASS(CPowerManager, CFuncWEvents)
 public:
  static constexpr uint64_t kCheckPeriod = 300'000'000;  // 100-nanosecond units

  enum IdleState : int32_t { kActive = 0, kOneQuietCheck = 1, kIdle = 2 };

  void PostConstruct() override;
  // Stops idle detection.
  void UnregisterObjectID() override;

  // True when idle detection runs (already, or now).
  bool StartIdleDetection();
  // Stops it; the idle state stays as it is. True.
  bool StopIdleDetection();

  void MMouseEvent(DaValueList& in, DaValueList& out);
  void MKeyboardEvent(DaValueList& in, DaValueList& out);
  void MCheckIdleStateEvent(DaValueList& in, DaValueList& out);

  int32_t IdleStateValue() const { return m_nIdleState; }
  bool IsStarted() const { return m_bStarted != 0; }

 private:
  void OnInput(int32_t& count);
  void UpdateIdleState();

  CTTPtr<CHookManager> m_spHookManager;
  int32_t m_nMouseEvents = 0;
  int32_t m_nKeyboardEvents = 0;
  int32_t m_nIdleState = kActive;
  int32_t m_nQuietChecks = 0;
  int32_t m_bStarted = 0;
};

// The trace line of an idle period that began or ended.
void LogIdleStateChange(bool begin);
