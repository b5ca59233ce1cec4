#include "messages/CrashHandler.h"

#include <atomic>

#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/CrashReport.h"
#include "platform/Format.h"

namespace {

std::string g_reportFolder;
std::atomic<int> g_reportCounter{0};

// The counter wraps at 100, so at most a hundred reports pile up.
int NextReportNumber() {
  int current = g_reportCounter.load();
  int next;
  do next = (current + 1) % 100;
  while (!g_reportCounter.compare_exchange_weak(current, next));
  return next;
}

std::string WriteReport(const char* reason) {
  if (g_reportFolder.empty()) return {};
  std::string file = GetCrashDumpFileName(NextReportNumber());
  qv::WriteCrashReport(file, reason);
  return file;
}

}  // namespace

std::string GetCrashDumpFileName(int counter) {
  return qv::Format("%s/coredump_%d.dmp", g_reportFolder.c_str(), counter);
}

void EnableCrashReports(const std::string& baseFolder) {
  g_reportFolder = baseFolder + "/_QUELVAR";
  qv::SetCrashReportWriter(WriteReport);
  qv::InstallFatalSignalHandler(GetCrashDumpFileName(NextReportNumber()));
}

void DisableCrashReports() {
  qv::RemoveFatalSignalHandler();
  qv::SetCrashReportWriter(nullptr);
  g_reportFolder.clear();
}
