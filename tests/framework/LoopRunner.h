// Runs a message loop in a test until something posts the quit message.
#pragma once

#include "framework/threads/MessageLoop.h"

// The exit code of a loop that nothing told to end.
inline constexpr int kLoopWatchdogExit = -999;

// Should nothing post quit, a watchdog does so with kLoopWatchdogExit after a
// minute, so a broken test fails instead of hanging.
int RunUntilQuit(CMessageLoop& loop = CMessageLoop::Instance());
