// Crash reports of this application, "coredump_<n>.dmp" in its data folder
// beside the trace log, numbered 1 to 100 and then 1 again, on from the
// newest report there: the framework's report writer, and a fatal signal
// writes a crash report before the process ends. Only the newest few stay.
#pragma once

#include <cstddef>
#include <string>

inline constexpr size_t kCrashReportsKept = 5;

// "<data folder>/coredump_<n>.dmp" for the report number n.
std::string GetCrashDumpFileName(int number);
// Enables crash reports into the data folder (the "_QUELVAR" folder) and
// installs the fatal-signal handler.
void EnableCrashReports(const std::string& dataFolder);
void DisableCrashReports();
