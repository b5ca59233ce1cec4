// "start" and "stop": the manager is asked to start or stop the unit, and its
// state is watched until the service runs or has stopped, or the wait is over.
#include "service/ServiceControl.h"

#include <algorithm>
#include <thread>

#include "platform/SystemManager.h"
#include "service/ServiceLog.h"

namespace qv {
namespace {

using std::chrono::milliseconds;

// The hints the service gives while it starts and while it stops.
constexpr milliseconds kStartPendingHint{3000};
constexpr milliseconds kStopPendingHint{0};
constexpr milliseconds kStopLimit{30000};
// A hint of 0 would have the waits below ask without pause.
constexpr milliseconds kLeastPoll{100};

enum class State { kStopped, kStartPending, kStopPending, kRunning };

// A start the manager has queued but not begun is the start's first step.
State StateOf(const UnitStatus& status) {
  const std::string& state = status.activeState;
  if (state == "activating") return State::kStartPending;
  if (state == "deactivating") return State::kStopPending;
  if (state == "inactive" || state == "failed")
    return status.jobQueued ? State::kStartPending : State::kStopped;
  return State::kRunning;
}

milliseconds PendingPause(milliseconds hint) {
  return std::clamp(hint / 10, milliseconds(1000), milliseconds(10000));
}

class SteadyClock final : public ControlClock {
 public:
  milliseconds Now() override {
    return std::chrono::duration_cast<milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void Sleep(milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The manager and the unit's object, opened as the words need them.
struct OpenedUnit {
  SystemManager manager;
  std::string object;
  UnitStatus status;
};

// 0 once the unit is open; kUnitNotFound is left to the caller to report.
uint32_t Open(OpenedUnit& unit) {
  if (const uint32_t result = unit.manager.Open())
    return ReportServiceFailure("OpenSCManager", result);
  const uint32_t result = unit.manager.OpenUnit(kServiceUnitName, unit.object);
  if (result != 0 && result != kUnitNotFound) return ReportServiceFailure("OpenService", result);
  return result;
}

uint32_t Query(OpenedUnit& unit, State& state) {
  if (const uint32_t result = unit.manager.QueryUnit(unit.object, unit.status))
    return ReportServiceFailure("QueryServiceStatusEx", result);
  state = StateOf(unit.status);
  return 0;
}

}  // namespace

ControlClock& SteadyControlClock() {
  static SteadyClock clock;
  return clock;
}

uint32_t StartService(ControlClock& clock) {
  OpenedUnit unit;
  if (const uint32_t result = Open(unit))
    return result == kUnitNotFound ? ReportServiceFailure("OpenService", result) : result;
  State state = State::kStopped;
  if (const uint32_t result = Query(unit, state)) return result;
  if (state != State::kStopped && state != State::kStopPending) {
    WriteServiceLog(LogType::kInformation,
                    "Cannot start the service because it is already running");
    return 0;
  }
  // The service's state has no check point that could show progress: the
  // hint is the whole wait.
  for (const milliseconds since = clock.Now(); state == State::kStopPending;) {
    clock.Sleep(PendingPause(kStopPendingHint));
    if (const uint32_t result = Query(unit, state)) return result;
    if (state == State::kStopPending && clock.Now() - since > kStopPendingHint) {
      WriteServiceLog(LogType::kError, "Timeout waiting for service to stop");
      return 1;
    }
  }
  if (const uint32_t result = unit.manager.StartUnit(kServiceUnitName))
    return ReportServiceFailure("StartService", result);
  if (const uint32_t result = Query(unit, state)) return result;
  for (const milliseconds since = clock.Now(); state == State::kStartPending;) {
    clock.Sleep(PendingPause(kStartPendingHint));
    if (const uint32_t result = Query(unit, state)) return result;
    if (clock.Now() - since > kStartPendingHint) break;
  }
  if (state == State::kRunning) {
    WriteServiceLog(LogType::kSuccess, "Service started successfully");
    return 0;
  }
  WriteServiceLog(LogType::kError, "Service not started");
  return 1;
}

uint32_t StopService(ControlClock& clock) {
  const milliseconds start = clock.Now();
  OpenedUnit unit;
  if (const uint32_t result = Open(unit)) return result == kUnitNotFound ? 0 : result;
  State state = State::kStopped;
  if (const uint32_t result = Query(unit, state)) return result;
  if (state == State::kStopped) {
    WriteServiceLog(LogType::kInformation, "Service is already stopped");
    return 0;
  }
  const auto stopped = [&] {
    WriteServiceLog(LogType::kSuccess, "Service stopped successfully");
    return 0u;
  };
  const auto timedOut = [&] {
    WriteServiceLog(LogType::kError, "Service stop timed out");
    return 1u;
  };
  while (state == State::kStopPending) {
    clock.Sleep(PendingPause(kStopPendingHint));
    if (const uint32_t result = Query(unit, state)) return result;
    if (state == State::kStopped) return stopped();
    if (clock.Now() - start > kStopLimit) return timedOut();
  }
  if (const uint32_t result = unit.manager.StopUnit(kServiceUnitName))
    return ReportServiceFailure("ControlService", result);
  if (const uint32_t result = Query(unit, state)) return result;
  while (state != State::kStopped) {
    clock.Sleep(std::max(kStopPendingHint, kLeastPoll));
    if (const uint32_t result = Query(unit, state)) return result;
    if (state != State::kStopped && clock.Now() - start > kStopLimit) return timedOut();
  }
  return stopped();
}

}  // namespace qv
