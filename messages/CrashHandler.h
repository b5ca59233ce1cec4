// What the crash handler does for the framework: an exception that escapes a
// method becomes an error in the current context, and a fatal signal writes a
// crash report before the process ends.
#pragma once

#include <cstdint>
#include <string>

// The exception code under which C++ exceptions are reported.
inline constexpr uint32_t kCppExceptionCode = 0xE06D7363;

// Writes a crash report (when start-up enabled them) and adds
// E_UNHANDLED_EXCEPTION "Function Call Error" with severity 9000.
void AddUnhandledExceptionError(uint32_t exceptionCode, const char* what);

// "<folder>/coredump_<n>.dmp" for the report counter n.
std::string GetCrashDumpFileName(int counter);
// Enables crash reports into the "_QUELVAR" folder below the base folder and
// installs the fatal-signal handler.
void EnableCrashReports(const std::string& baseFolder);
void DisableCrashReports();
