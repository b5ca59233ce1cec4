// A job's idle trigger on a real X server: the hook manager reads the
// server's screen-saver idle time, the power manager turns it into idle
// periods and the job asks for a run the rest of its idle time later. The
// scheduler's clock is the test's; input comes from xdotool.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "SystemEventsTestSupport.h"
#include "app/HookManager.h"
#include "app/PowerManager.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ServerProcess.h"

namespace qv::test {
namespace {

// The application's input and idle watchers, over the display $DISPLAY names.
struct RealIdleDetection {
  RealIdleDetection() = default;
  ~RealIdleDetection() {
    power->StopIdleDetection();
    CHookManager::SetIdleSourceOpener(previousOpener);
  }
  RealIdleDetection(const RealIdleDetection&) = delete;
  RealIdleDetection& operator=(const RealIdleDetection&) = delete;

  CHookManager::IdleSourceOpener previousOpener = CHookManager::SetIdleSourceOpener(nullptr);
  CTTPtr<CHookManager> hooks{CreateObjectByClassKey(CHookManager::ClassKey())};
  ScopedGlobalObject installedHooks{CHookManager::ClassKey(), hooks.Peek()};
  CTTPtr<CPowerManager> power{CreateObjectByClassKey(CPowerManager::ClassKey())};
  ScopedGlobalObject installedPower{CPowerManager::ClassKey(), power.Peek()};
};

TEST(IdleTrigger, TheJobRunsTheIdleTimeAfterTheLastInputOnTheDisplay) {
  const VirtualDisplay display;
  if (!display.IsRunning()) GTEST_SKIP() << display.SkipReason();
  if (!HasProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // The power manager checks every 30 s and calls the computer idle after two
  // quiet checks; a job with 2 minutes waits one more minute after that.
  const struct {
    const char* name;
    // Seconds after idle detection started, off the checks' seconds; 0: none.
    int inputAt;
    int runAt;
  } cases[] = {
      {"no input", 0, 120},
      {"input before the computer is idle", 45, 180},
      {"input while the job waits", 95, 240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ShippedTexts texts;
    const TraceRecorder trace;
    const ScopedErrorContext context;
    TriggerFixture fixture;
    RealIdleDetection idle;
    CAssociationSettings& settings = fixture.Settings();
    settings.using_idle_scheduler_list->SetIntValue(2);
    settings.using_idle_scheduler->SetIntValue(1);
    // The job asks the profile runner, which starts idle detection.
    fixture.Pass(10 * kSecondUnits);
    ASSERT_EQ(fixture.runner->powerUpdates, 1);
    DaValueList in, out;
    fixture.runner->CSlnDoProfileSync::MUpdatePowerManagerEvent(in, out);
    ASSERT_TRUE(idle.power->IsStarted());
    ASSERT_TRUE(idle.hooks->HasIdleSource());

    for (int second = 1; second <= c.runAt; ++second) {
      // The clock runs far ahead of the server's: the poll before the input
      // must read an idle time longer than starting xdotool takes, or the
      // drop would not show.
      if (second == c.inputAt - 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (second == c.inputAt) {
        ASSERT_EQ(RunProgram({"xdotool", "mousemove", std::to_string(second), "20"}), 0);
      }
      fixture.Pass(kSecondUnits);
      ASSERT_EQ(fixture.AutoRuns(), second < c.runAt ? 0u : 1u) << second << " s";
    }
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

}  // namespace
}  // namespace qv::test
