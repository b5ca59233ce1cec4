// The profile runner reaches the power manager through this switch.
#include "app/PowerManager.h"
#include "engine/profile/IdleDetectionSwitch.h"
#include "framework/core/Globals.h"

namespace {

// Without a power manager the switch does nothing.
void SwitchPowerManager(bool wanted) {
  CPowerManager* manager = FindGlobalObject<CPowerManager>();
  if (!manager) return;
  if (wanted)
    manager->StartIdleDetection();
  else
    manager->StopIdleDetection();
}

[[maybe_unused]] const bool g_idleSwitchInstalled =
    (qv::SetIdleDetectionSwitch(&SwitchPowerManager), true);

}  // namespace
