/*
 * Holds the one installed switch; SwitchIdleDetection passes the wish on and does nothing while
 * none is installed.
 */
#include "engine/profile/IdleDetectionSwitch.h"

namespace qv {
namespace {

IdleDetectionSwitch g_switch = nullptr;

}  // namespace

IdleDetectionSwitch SetIdleDetectionSwitch(IdleDetectionSwitch idleSwitch) {
  const IdleDetectionSwitch previous = g_switch;
  g_switch = idleSwitch;
  return previous;
}

void SwitchIdleDetection(bool wanted) {
  if (g_switch) g_switch(wanted);
}

}  // namespace qv
