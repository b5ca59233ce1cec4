#include "messages/CrashHandler.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <vector>

#include "framework/errors/Assert.h"
#include "platform/CrashReport.h"
#include "platform/FileOps.h"
#include "platform/FolderListing.h"
#include "platform/Format.h"

namespace {

constexpr int kMostReportNumbers = 100;
constexpr std::string_view kReportPrefix = "coredump_";
constexpr std::string_view kReportSuffix = ".dmp";

std::mutex g_reportsMutex;
// Under the mutex: the folder, the number given out last, and where the next
// report goes (a fatal signal's too, whose handler can prepare nothing).
std::string g_reportFolder;
int g_lastReportNumber = 0;
std::string g_nextReport;

// The number of a report's file name, 0 for any other name.
int ReportNumberOf(std::string_view name) {
  if (!name.starts_with(kReportPrefix) || !name.ends_with(kReportSuffix)) return 0;
  name = name.substr(kReportPrefix.size(), name.size() - kReportPrefix.size() - kReportSuffix.size());
  if (name.empty() || name.size() > 3 || name.front() == '0') return 0;
  int number = 0;
  for (const char digit : name) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number <= kMostReportNumbers ? number : 0;
}

// The folder's reports, the oldest first; of reports written at one time,
// the one whose number came first after the last number given out.
std::vector<std::string> ReportsOldestFirst() {
  std::vector<std::string> names;
  if (qv::ListFolderNames(g_reportFolder, names) < 0) return {};
  std::vector<std::pair<int, std::string>> reports;
  for (const std::string& name : names) {
    if (const int number = ReportNumberOf(name)) {
      const int age = (number - g_lastReportNumber + kMostReportNumbers) % kMostReportNumbers;
      reports.emplace_back(age == 0 ? kMostReportNumbers : age, g_reportFolder + "/" + name);
    }
  }
  std::sort(reports.begin(), reports.end());
  std::vector<std::string> files;
  for (auto& [age, file] : reports) files.push_back(std::move(file));
  return qv::FilesOldestFirst(files);
}

// 1 to 100, then 1 again; the file of the number is made room for: with it,
// at most kCrashReportsKept reports stay, the oldest going first.
std::string ReserveNextReport() {
  g_lastReportNumber = g_lastReportNumber % kMostReportNumbers + 1;
  const std::string next = GetCrashDumpFileName(g_lastReportNumber);
  std::vector<std::string> others = ReportsOldestFirst();
  std::erase(others, next);
  while (others.size() >= kCrashReportsKept) {
    static_cast<void>(qv::RemoveFile(others.front()));
    others.erase(others.begin());
  }
  qv::InstallFatalSignalHandler(next);
  return next;
}

std::string WriteReport(const char* reason) {
  const std::lock_guard lock(g_reportsMutex);
  if (g_reportFolder.empty()) return {};
  const std::string file = g_nextReport;
  const bool written = qv::WriteCrashReport(file, reason);
  g_nextReport = ReserveNextReport();
  return written ? file : std::string();
}

}  // namespace

std::string GetCrashDumpFileName(int number) {
  return qv::Format("%s/coredump_%d.dmp", g_reportFolder.c_str(), number);
}

void EnableCrashReports(const std::string& dataFolder) {
  {
    const std::lock_guard lock(g_reportsMutex);
    g_reportFolder = dataFolder;
    // The numbers go on from the newest report, which a later one must not
    // replace: it may be the one of the last run's crash.
    g_lastReportNumber = 0;
    const std::vector<std::string> reports = ReportsOldestFirst();
    if (!reports.empty()) g_lastReportNumber = ReportNumberOf(reports.back().substr(dataFolder.size() + 1));
    g_nextReport = ReserveNextReport();
  }
  qv::SetCrashReportWriter(WriteReport);
}

void DisableCrashReports() {
  qv::RemoveFatalSignalHandler();
  qv::SetCrashReportWriter(nullptr);
  const std::lock_guard lock(g_reportsMutex);
  g_reportFolder.clear();
  g_nextReport.clear();
}
