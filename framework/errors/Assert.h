// The path every violated internal check takes: it is recorded (and, once
// start-up has installed a crash-report writer, a report is written), then the
// caller goes on with its own failure handling.
#pragma once

#include <cstdint>
#include <string>

void AssertFailed(const char* file, int line);
// Stops in an attached debugger and writes a report once reports are on;
// answers the report's file, empty when none was written.
std::string DebugBreakIfEnabled();

namespace qv {
// Writes a crash report and answers the file it went to. The error-report
// layer installs it when start-up enables reports; null before and after.
using CrashReportWriter = std::string (*)(const char* reason);
void SetCrashReportWriter(CrashReportWriter writer);
// The report of `reason` through the installed writer; empty when none is.
std::string ReportCrash(const char* reason);
// How many checks were violated in this process; tests read it.
uint64_t ViolatedCheckCount();
}  // namespace qv

#define QV_CHECK(condition) ((condition) ? true : (AssertFailed(__FILE__, __LINE__), false))
