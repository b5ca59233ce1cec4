// A service manager, the machine's over the system bus or the user's own
// over the session bus: the state of a unit, its start and stop, the
// enabling of its file and the reload of every unit file. Each call waits
// for the manager's answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/BusConnection.h"
#include "platform/ErrorCodes.h"

struct sd_bus;

namespace qv {

// What the manager says of a unit now.
struct UnitStatus {
  std::string activeState;  // "active", "activating", "deactivating", "inactive", "failed", …
  bool jobQueued = false;   // a start or stop waits to be carried out
};

inline constexpr Win32Code kUnitNotFound = 1060;

class SystemManager {
 public:
  SystemManager() = default;
  ~SystemManager();
  SystemManager(const SystemManager&) = delete;
  SystemManager& operator=(const SystemManager&) = delete;

  // Every call answers 0 or a Win32 code; kUnitNotFound for a unit the
  // manager does not know.
  // The manager on the bus of that kind, as BusConnection::Open finds it.
  Win32Code Open(BusKind bus = BusKind::kSystem);
  Win32Code Reload();
  Win32Code EnableUnitFile(const std::string& unit);
  Win32Code DisableUnitFile(const std::string& unit);
  // The unit's object, loaded when the manager has it on disk.
  Win32Code OpenUnit(const std::string& unit, std::string& object);
  Win32Code QueryUnit(const std::string& object, UnitStatus& status);
  Win32Code StartUnit(const std::string& unit);
  Win32Code StopUnit(const std::string& unit);
  // Starts a unit that is not running; one that runs stops and starts anew.
  Win32Code RestartUnit(const std::string& unit);

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace qv
