// Crash reports on Linux: a fatal signal cannot be resumed, so the handler
// writes a report file (signal, address, backtrace) and ends the process.
// A report holds at most kMostCrashReportBytes, however long its reason or
// its stack's names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qv {

inline constexpr size_t kMostCrashReportBytes = 64 * 1024;

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that
// write a report to `reportPath`, then re-raise the signal. The path is fixed
// now because nothing may be formatted inside a signal handler.
void InstallFatalSignalHandler(const std::string& reportPath);
void RemoveFatalSignalHandler();

// Writes a report of the current thread's stack, with a reason line, to
// `path` (replacing an older file); a report left empty is removed. Answers
// false when the file cannot be made.
bool WriteCrashReport(const std::string& path, const char* reason);

// The files of the list that exist, the one changed longest ago first; files
// changed at the same time keep the list's order.
std::vector<std::string> FilesOldestFirst(const std::vector<std::string>& files);

}  // namespace qv
