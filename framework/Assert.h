// The path every violated internal check takes: it is recorded (and, once
// start-up has installed a crash-report writer, a report is written), then the
// caller goes on with its own failure handling.
#pragma once

#include <cstdint>

void AssertFailed(const char* file, int line);
void DebugBreakIfEnabled();

namespace qv {
// Installed by start-up; null before it and after exit.
using CrashReportWriter = void (*)(const char* reason);
void SetCrashReportWriter(CrashReportWriter writer);
// How many checks were violated in this process; tests read it.
uint64_t ViolatedCheckCount();
}  // namespace qv

#define QV_CHECK(condition) ((condition) ? true : (AssertFailed(__FILE__, __LINE__), false))
