/*
 * Checks one-shot, absolute and periodic timers against real clocks. Due times and periods are
 * given in units of 100 ns, absolute ones counted from 1601 as in a Windows FILETIME. Elapsed time
 * is checked only from below, since a busy machine may wake the test late but a timer must not
 * fire early. Short waits that are expected to fail show that no further signal follows.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/WaitableTimer.h"

namespace qv {

using namespace std::chrono_literals;

namespace {

// 10'000 units of 100 ns make 1 ms.
constexpr uint64_t kUnitsPerMs = 10'000;
constexpr WaitTimeout kGenerous = 10s;  // only a guard against a hang

// The constant is the distance from 1601 to 1970 in units of 100 ns. One millisecond after the
// start of 1970 therefore gives 116'444'736'000'010'000.
uint64_t NowAsFileTime() {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  return 116'444'736'000'000'000ull +
         static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100);
}

std::chrono::steady_clock::duration Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start;
}

}  // namespace

TEST(WaitableTimer, RelativeTimerFiresOnceAfterItsDelay) {
  WaitableTimer timer;
  EXPECT_FALSE(timer.Wait(0ms));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(timer.SetRelative(20 * kUnitsPerMs));
  ASSERT_TRUE(timer.Wait(kGenerous));
  EXPECT_GE(Since(start), 20ms);
  // This wait is longer than the 20 ms delay, so a timer that wrongly repeated would be noticed.
  EXPECT_FALSE(timer.Wait(30ms));
}

TEST(WaitableTimer, AbsoluteTimerFiresAtItsWallClockTime) {
  struct Case {
    const char* name;
    // The value 1 lies 100 ns after the start of 1601, which is a negative time when counted from
    // 1970. Like the passed time, it must fire at once instead of failing.
    uint64_t due;
  } cases[] = {
      {"soon", NowAsFileTime() + 30 * kUnitsPerMs},
      {"passed", NowAsFileTime() - 1000 * kUnitsPerMs},
      {"before 1970", 1},
  };
  for (const auto& c : cases) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.SetAbsolute(c.due)) << c.name;
    ASSERT_TRUE(timer.Wait(kGenerous)) << c.name;
    EXPECT_GE(NowAsFileTime(), c.due) << c.name;
    EXPECT_FALSE(timer.Wait(0ms)) << c.name;
  }
}

TEST(WaitableTimer, PeriodicTimerFiresOncePerPeriodUntilCancelled) {
  constexpr int kFires = 5;
  constexpr uint64_t kPeriod = 10 * kUnitsPerMs;
  for (const bool absolute : {false, true}) {
    WaitableTimer timer;
    const auto start = std::chrono::steady_clock::now();
    // Both forms fire first after one period, so the same lower bound fits them: five fires of 10
    // ms less 1 ms of tolerance, 49 ms.
    ASSERT_TRUE(absolute ? timer.SetAbsolute(NowAsFileTime() + kPeriod, kPeriod)
                         : timer.SetRelative(kPeriod, kPeriod));
    for (int i = 0; i < kFires; ++i)
      ASSERT_TRUE(timer.Wait(kGenerous)) << absolute << " fire " << i;
    // The n-th signal cannot come before n periods have passed.
    EXPECT_GE(Since(start), kFires * 10ms - 1ms) << absolute;
    timer.Cancel();
    EXPECT_FALSE(timer.Wait(30ms)) << absolute;
  }
}

TEST(WaitableTimer, SettingAgainReplacesTheEarlierDueTime) {
  WaitableTimer timer;
  // This is one hour, far beyond kGenerous, so the wait below succeeds only if the second setting
  // has replaced it.
  ASSERT_TRUE(timer.SetRelative(3600'000 * kUnitsPerMs));
  ASSERT_TRUE(timer.SetRelative(5 * kUnitsPerMs));
  EXPECT_TRUE(timer.Wait(kGenerous));

  // Moving to the other clock drops the earlier setting as well.
  ASSERT_TRUE(timer.SetRelative(5 * kUnitsPerMs));
  // The relative setting would fire within the 30 ms wait below if it were still active.
  ASSERT_TRUE(timer.SetAbsolute(NowAsFileTime() + 3600'000 * kUnitsPerMs));
  EXPECT_FALSE(timer.Wait(30ms));
  ASSERT_TRUE(timer.SetRelative(5 * kUnitsPerMs));
  EXPECT_TRUE(timer.Wait(kGenerous));
}

}  // namespace qv
