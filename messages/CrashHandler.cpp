#include "messages/CrashHandler.h"

#include <atomic>

#include "framework/Assert.h"
#include "framework/ErrorReporting.h"
#include "framework/Keys.h"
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

void WriteReport(const char* reason) {
  if (g_reportFolder.empty()) return;
  qv::WriteCrashReport(GetCrashDumpFileName(NextReportNumber()), reason);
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

void AddUnhandledExceptionError(uint32_t exceptionCode, const char* what) {
  WriteReport(what ? what : "unhandled exception");
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, 9000);
  attributes.AddPair(EATTR_CODE, E_UNHANDLED_EXCEPTION);
  attributes.AddPair(EATTR_SE_CODE, static_cast<int64_t>(exceptionCode));
  AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, "Function Call Error");
}
