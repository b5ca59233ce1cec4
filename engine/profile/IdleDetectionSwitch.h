// The application's idle detection, which the jobs that run when the user is
// away need. The power manager lives above the engine: the application
// installs the switch that reaches it when its library loads.
#pragma once

namespace qv {

using IdleDetectionSwitch = void (*)(bool wanted);

// Null leaves idle detection alone. Answers the switch installed before.
IdleDetectionSwitch SetIdleDetectionSwitch(IdleDetectionSwitch idleSwitch);
void SwitchIdleDetection(bool wanted);

}  // namespace qv
