// Lines for the trace log, which the start-up connects once the log exists;
// until then a line goes nowhere.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Severities of the lines the application's own services write.
inline constexpr int32_t kTraceActivity = 1000;

using TraceLineSink = void (*)(int32_t severity, const std::string& text);
// Null leaves the lines unwritten. Answers the sink installed before.
TraceLineSink SetTraceLineSink(TraceLineSink sink);
void AddTraceLine(int32_t severity, const std::string& text);

}  // namespace qv
