// Crash reports in the data folder: numbered 1 to 100 and then 1 again, on
// from the newest report of an earlier run; only the newest few stay, room
// kept for a fatal signal's; each is bounded in size, and one that stays
// empty is removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/errors/Assert.h"
#include "messages/CrashHandler.h"
#include "platform/CrashReport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace {

int NumberOf(const std::string& file) {
  const size_t at = file.rfind("coredump_");
  return at == std::string::npos ? -1 : std::stoi(file.substr(at + 9));
}

// The numbers of the reports in the folder, in increasing order.
std::vector<int> ReportNumbers(const qv::test::ScratchFolder& folder) {
  std::vector<int> numbers;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    if (entry.path().filename().string().starts_with("coredump_")) numbers.push_back(NumberOf(entry.path()));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Runs `work` in a child process with reports on in the folder; how it ended.
int InChild(const qv::test::ScratchFolder& folder, void (*work)()) {
  const pid_t child = fork();
  if (child == 0) {
    // The system's core file would land in the test's folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    EnableCrashReports(folder.Path());
    work();
    _exit(0);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

TEST(CrashDumps, ReportsAreNumberedOneToAHundredThenOneAgainAndOnlyTheNewestStay) {
  qv::test::ScratchFolder scratch;
  EnableCrashReports(scratch.Path());
  std::vector<int> numbers;
  for (int n = 0; n < 101; ++n) numbers.push_back(NumberOf(qv::ReportCrash("test report")));
  DisableCrashReports();
  EXPECT_EQ(numbers.front(), 1);
  for (size_t n = 1; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], numbers[n - 1] % 100 + 1) << n;
  // The newest but one, and room for a fatal signal's.
  EXPECT_EQ(ReportNumbers(scratch), (std::vector<int>{1, 98, 99, 100}));
}

TEST(CrashDumps, ALaterRunGoesOnFromTheNewestReportAndRemovesTheOldest) {
  qv::test::ScratchFolder scratch;
  EnableCrashReports(scratch.Path());
  for (int n = 0; n < 3; ++n) qv::ReportCrash("first run");
  DisableCrashReports();
  EnableCrashReports(scratch.Path());
  EXPECT_EQ(NumberOf(qv::ReportCrash("second run")), 4);
  qv::ReportCrash("second run");
  DisableCrashReports();
  EXPECT_EQ(ReportNumbers(scratch), (std::vector<int>{2, 3, 4, 5}));
}

TEST(CrashDumps, AFatalSignalsReportTakesTheRoomKeptForIt) {
  qv::test::ScratchFolder scratch;
  const int status = InChild(scratch, [] {
    for (int n = 0; n < 7; ++n) qv::ReportCrash("before the crash");
    raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<int> numbers = ReportNumbers(scratch);
  EXPECT_EQ(numbers, (std::vector<int>{4, 5, 6, 7, 8}));
  EXPECT_EQ(qv::test::ReadFile(scratch / "coredump_8.dmp").rfind("signal 11", 0), 0u);
}

TEST(CrashDumps, AReportIsBoundedInSize) {
  qv::test::ScratchFolder scratch;
  EnableCrashReports(scratch.Path());
  const std::string reason(4 * qv::kMostCrashReportBytes, 'r');
  const std::string file = qv::ReportCrash(reason.c_str());
  DisableCrashReports();
  const std::string report = qv::test::ReadFile(file);
  EXPECT_LE(report.size(), qv::kMostCrashReportBytes);
  // The reason leaves room for the stack.
  EXPECT_LT(report.find_first_not_of('r'), size_t{2048});
  EXPECT_GT(report.size(), report.find_first_not_of('r') + 1);
}

TEST(CrashDumps, AReportThatStaysEmptyIsRemoved) {
  qv::test::ScratchFolder scratch;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Nothing can be written: every report stays empty.
    const rlimit noFiles{0, 0};
    signal(SIGXFSZ, SIG_IGN);
    EnableCrashReports(scratch.Path());
    if (setrlimit(RLIMIT_FSIZE, &noFiles) != 0) _exit(3);
    const std::string file = qv::ReportCrash("nothing fits");
    _exit(file.empty() ? 2 : std::filesystem::exists(file) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
}

}  // namespace
