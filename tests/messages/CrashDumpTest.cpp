// Crash reports in the data folder: numbered 1 to 100 and then 1 again, and a
// report that stays empty is removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/errors/Assert.h"
#include "messages/CrashHandler.h"
#include "tests/support/ScratchFolder.h"

namespace {

int NumberOf(const std::string& file) {
  const size_t at = file.rfind("coredump_");
  return at == std::string::npos ? -1 : std::stoi(file.substr(at + 9));
}

TEST(CrashDumps, ReportsAreNumberedOneToAHundredThenOneAgain) {
  qv::test::ScratchFolder scratch;
  EnableCrashReports(scratch.Path());
  std::vector<int> numbers;
  for (int n = 0; n < 101; ++n) numbers.push_back(NumberOf(qv::ReportCrash("test report")));
  DisableCrashReports();
  for (const int number : numbers) {
    EXPECT_GE(number, 1);
    EXPECT_LE(number, 100);
  }
  for (size_t n = 1; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], numbers[n - 1] % 100 + 1) << n;
  // A hundred files at most; the next report overwrote the oldest.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    files += entry.path().filename().string().starts_with("coredump_") ? 1 : 0;
  EXPECT_EQ(files, 100u);
  EXPECT_TRUE(
      std::filesystem::exists(scratch / ("coredump_" + std::to_string(numbers.back()) + ".dmp")));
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
