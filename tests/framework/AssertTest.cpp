#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors/Assert.h"
#include "platform/Debugger.h"

namespace {

std::vector<std::string> g_reports;

std::string RecordReport(const char* reason) {
  g_reports.emplace_back(reason);
  return "report";
}

class ViolatedCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (qv::IsDebuggerAttached()) GTEST_SKIP() << "a debugger would stop at every check";
    g_reports.clear();
  }
  void TearDown() override { qv::SetCrashReportWriter(nullptr); }
};

TEST_F(ViolatedCheck, IsCountedAndReportedOnlyOnceReportsAreOn) {
  const uint64_t before = qv::ViolatedCheckCount();
  EXPECT_FALSE(QV_CHECK(1 + 1 == 3));
  EXPECT_TRUE(QV_CHECK(1 + 1 == 2));
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 1);
  EXPECT_TRUE(g_reports.empty());

  qv::SetCrashReportWriter(RecordReport);
  AssertFailed(__FILE__, __LINE__);
  DebugBreakIfEnabled();
  EXPECT_EQ(qv::ViolatedCheckCount(), before + 2);
  EXPECT_EQ(g_reports, (std::vector<std::string>{"breakpoint", "breakpoint"}));
}

}  // namespace
