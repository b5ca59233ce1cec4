/*
 * Hands each trace line to one process-wide sink, and drops it while none is set.
 */
#include "app/TraceLines.h"

#include <utility>

namespace qv {
namespace {

TraceLineSink g_sink = nullptr;

}  // namespace

TraceLineSink SetTraceLineSink(TraceLineSink sink) { return std::exchange(g_sink, sink); }

void AddTraceLine(int32_t severity, const std::string& text) {
  if (g_sink) g_sink(severity, text);
}

}  // namespace qv
