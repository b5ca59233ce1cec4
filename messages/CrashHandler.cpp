#include "messages/CrashHandler.h"

#include <atomic>

#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/CrashReport.h"
#include "platform/Format.h"

namespace {

constexpr int kMostReports = 100;

std::string g_reportFolder;
std::atomic<int> g_lastReportNumber{0};

// 1 to 100, then 1 again: at most a hundred reports pile up, each report
// overwriting the one a hundred before it.
int NextReportNumber() {
  int last = g_lastReportNumber.load();
  int next;
  do next = last % kMostReports + 1;
  while (!g_lastReportNumber.compare_exchange_weak(last, next));
  return next;
}

std::string WriteReport(const char* reason) {
  if (g_reportFolder.empty()) return {};
  std::string file = GetCrashDumpFileName(NextReportNumber());
  return qv::WriteCrashReport(file, reason) ? file : std::string();
}

}  // namespace

std::string GetCrashDumpFileName(int number) {
  return qv::Format("%s/coredump_%d.dmp", g_reportFolder.c_str(), number);
}

void EnableCrashReports(const std::string& dataFolder) {
  g_reportFolder = dataFolder;
  qv::SetCrashReportWriter(WriteReport);
  qv::InstallFatalSignalHandler(GetCrashDumpFileName(NextReportNumber()));
}

void DisableCrashReports() {
  qv::RemoveFatalSignalHandler();
  qv::SetCrashReportWriter(nullptr);
  g_reportFolder.clear();
}
