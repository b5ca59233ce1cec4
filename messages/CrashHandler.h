// Crash reports of this application: the framework's report writer, and a
// fatal signal writes a crash report before the process ends.
#pragma once

#include <cstdint>
#include <string>

// "<folder>/coredump_<n>.dmp" for the report counter n.
std::string GetCrashDumpFileName(int counter);
// Enables crash reports into the "_QUELVAR" folder below the base folder and
// installs the fatal-signal handler.
void EnableCrashReports(const std::string& baseFolder);
void DisableCrashReports();
