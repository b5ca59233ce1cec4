// The service words that put the service in the machine's service manager,
// take it out, start, stop and upgrade it. Each handler answers the exit
// code: 0, 1 when the service did not start or did not stop in time, else the
// Win32 code of the failed step, logged under its function's name.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace qv {

inline constexpr const char* kServiceUnitName = "DrevlanBrindlevane.service";
// The installed program that "upgrade" replaces, beside the running one.
inline constexpr const char* kUpgradedProgramName = "brindlevane";

// The time the waits for the service's state go by; tests pass one they move.
class ControlClock {
 public:
  virtual std::chrono::milliseconds Now() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;

 protected:
  ~ControlClock() = default;
};
ControlClock& SteadyControlClock();

// "/etc/systemd/system/", or the folder $QUELVAR_SYSTEMD_SYSTEM_DIR names.
std::string SystemUnitFolder();
// "/etc/pam.d/", or the folder $QUELVAR_PAM_DIR names.
std::string PamConfigFolder();

// Writes and enables the unit of the running program, and the PAM service
// when it is missing; of an installed unit only the command line is rewritten.
uint32_t InstallService();
// Disables and removes the unit without stopping the service.
uint32_t DeleteService();
uint32_t StartService(ControlClock& clock);
uint32_t StopService(ControlClock& clock);

// Run from a new copy of the program: stops the service, puts `program` in
// place of `target` and starts the target with "post_upgrade". An argument
// "no" has the target remove the service instead of installing it again.
uint32_t UpgradeService(std::span<const std::u16string> words, ControlClock& clock,
                        const std::string& program, const std::string& target);
// The target's part: the copy's file name, the upgrading process and the
// re-install flag.
uint32_t PostUpgradeService(std::span<const std::u16string> words, ControlClock& clock);

}  // namespace qv
