/*
 * Checks that a violated check is counted with or without a report writer installed, and that its
 * reason reaches the writer once one is. A recording writer collects the reasons in a global list,
 * which the fixture empties before each test; the writer is uninstalled after each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Debugger.h"
#include "platform/ErrorCodes.h"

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
  // The fixture does not reset this count, so the test compares with its value at the start.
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

// An ordinary failure is shown as an error; a page that makes one per call
// must not fill the disk with reports.
TEST_F(ViolatedCheck, AnOrdinaryErrorWritesNoReport) {
  qv::SetCrashReportWriter(RecordReport);
  {
    ScopedErrorContext context;
    AddGeneralError("General Error: a page's wrong text");
    AddErrorMessage("a message");
    AddHResultError(static_cast<uint32_t>(qv::E_FAIL));
    AddHResultErrorWithSeverity(5);
    AddHResultErrorMessage(static_cast<uint32_t>(qv::E_FAIL), "a text");
    AddWrongFileFormatError();
    EXPECT_TRUE(context.HasError());
  }
  EXPECT_TRUE(g_reports.empty());
  // A violated check after the errors shows that the writer was installed, so the empty list above
  // means that none of the errors called it.
  EXPECT_FALSE(QV_CHECK(false));
  EXPECT_EQ(g_reports.size(), 1u);
}

}  // namespace
