#include "framework/errors/Assert.h"

#include <atomic>

#include "platform/Debugger.h"

namespace {
std::atomic<uint64_t> g_violatedChecks{0};
std::atomic<qv::CrashReportWriter> g_crashReportWriter{nullptr};
}  // namespace

namespace qv {
void SetCrashReportWriter(CrashReportWriter writer) { g_crashReportWriter = writer; }
std::string ReportCrash(const char* reason) {
  const auto writer = g_crashReportWriter.load();
  return writer ? writer(reason) : std::string();
}
uint64_t ViolatedCheckCount() { return g_violatedChecks; }
}  // namespace qv

// A pending quit request is left in the queue: swallowing it would keep the
// application running after the user asked it to end.
void AssertFailed(const char*, int) {
  ++g_violatedChecks;
  DebugBreakIfEnabled();
}

// An attached debugger stops first; the report is written either way and the
// caller goes on.
std::string DebugBreakIfEnabled() {
  const auto writer = g_crashReportWriter.load();
  if (writer == nullptr) return {};
  qv::BreakIntoDebugger();
  return writer("breakpoint");
}
