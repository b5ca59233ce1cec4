// The X server's idle time under a virtual display: input ends it at once,
// and the reference tool reads the same.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/IdleTime.h"
#include "tests/support/Programs.h"
#include "tests/support/ServerProcess.h"

namespace qv {
namespace {

// The display is declared before the source so that it outlives the source's use of it.
TEST(IdleTime, InputEndsTheScreenSaverIdleTimeAndTheReferenceToolAgrees) {
  const test::VirtualDisplay display;
  if (!display.IsRunning()) GTEST_SKIP() << display.SkipReason();
  if (!test::HasProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  std::unique_ptr<IdleTimeSource> source = OpenScreenSaverIdleTime();
  ASSERT_NE(source, nullptr);

  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  uint64_t before = 0;
  ASSERT_TRUE(source->IdleMilliseconds(before));
  // The bound lies 100 ms below the sleep, leaving room for input-like activity or timing
  // differences around the display's start.
  EXPECT_GE(before, 600u);
  if (test::HasProgram("xprintidle")) {
    const uint64_t reference = std::stoull(test::ToolOutput("xprintidle"));
    uint64_t now = 0;
    ASSERT_TRUE(source->IdleMilliseconds(now));
    // Both values are unsigned, so the smaller is taken from the larger. The 250 ms allow for the
    // time that passes between the two readings.
    EXPECT_LE(reference > now ? reference - now : now - reference, 250u);
  }

  ASSERT_EQ(test::RunProgram({"xdotool", "mousemove", "100", "120"}), 0);
  uint64_t after = 0;
  ASSERT_TRUE(source->IdleMilliseconds(after));
  EXPECT_LT(after, before);
  // Being below `before` alone would not show a reset near zero; 300 ms still leaves time for the
  // tool to finish.
  EXPECT_LT(after, 300u);
}

TEST(IdleTime, WithoutADisplayTheScreenSaverSourceDoesNotOpen) {
  const test::ScopedEnvironment noDisplay("DISPLAY", ":99999");
  EXPECT_EQ(OpenScreenSaverIdleTime(), nullptr);
}

}  // namespace
}  // namespace qv
