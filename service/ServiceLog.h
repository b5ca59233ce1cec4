// The service's log. Under the service manager the lines go to the system log
// as "DrevlanBrindlevane"; a run from a terminal prints every line, success
// lines included, on standard output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

enum class LogType { kSuccess = 0, kError = 1, kInformation = 4 };

// Longer lines are cut to this many UTF-16 units, never inside a character.
inline constexpr size_t kServiceLogLineUnits = 260;

// Opens the system log when the service manager started this process
// ($INVOCATION_ID is set); 0, or 1 when it is not opened.
int RegisterEventLogSource();
void CloseEventLogSource();

void WriteServiceLog(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes an error line naming the failed function and the system's text of
// `error` (an errno value); returns its Win32 code.
uint32_t ReportServiceError(const char* function, int error);
// The same for a failure already given as a Win32 code; returns it.
uint32_t ReportServiceFailure(const char* function, uint32_t code);

}  // namespace qv
