// Idle detection: the power manager's states on an injected clock, the hook
// manager's polls of an idle source, and the real screen saver under a
// virtual display.
#include <gtest/gtest.h>

#include <thread>

#include "SystemEventsTestSupport.h"
#include "app/HookManager.h"
#include "app/PowerManager.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/Scheduler.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ServerProcess.h"

namespace qv::test {
namespace {

// Drives the power manager through a scheduler whose time moves when a test says so, and compares
// the events heard, the trace and the state after a step. Input arrives in two ways: fired
// straight at the hook manager, or as a drop of the idle time that a poll reads. The fixture
// installs its scheduler and hook manager as global objects, and detection has to be started
// before the clock moves. The last test uses a real display and the system's clock instead. The
// fake clock counts steps of 100 ns, so 30 s is 300'000'000.
constexpr uint64_t kSecond = 10'000'000;

// An idle source whose answers the test sets.
struct FakeIdle {
  // Static, as the opener is a plain function and an open source reads these at each question: a
  // test can change an answer after the opening. They outlive a test, so the fixture's constructor
  // sets them anew.
  static inline uint64_t idle = 0;
  static inline bool opens = true;
  static inline bool answers = true;
  static inline int opened = 0;

  static std::unique_ptr<IdleTimeSource> Open() {
    if (!opens) return nullptr;
    // Counted after the refusal above, so an opening that fails leaves the count as it was.
    ++opened;
    class Source final : public IdleTimeSource {
     public:
      bool IdleMilliseconds(uint64_t& milliseconds) override {
        milliseconds = idle;
        return answers;
      }
    };
    return std::make_unique<Source>();
  }
};

// The order of the members matters: the fake opener goes in before the hook manager is made, and
// the scheduler and the hook manager are installed before the power manager is made. Destruction
// runs backwards, so each installation is undone before the pointer it came from goes.
class PowerManagerTest : public ::testing::Test {
 protected:
  PowerManagerTest() {
    g_fakeNow = 1'000'000'000;
    FakeIdle::idle = 0;
    FakeIdle::opens = FakeIdle::answers = true;
    FakeIdle::opened = 0;
    scheduler->SetClock(FakeNow);
    AddEventHandler(power.Peek(), M_IdleBeginEvent, recorder.Peek());
    AddEventHandler(power.Peek(), M_IdleEndEvent, recorder.Peek());
  }
  // This body runs before any member is destroyed, so detection stops while the scheduler and the
  // hook manager are still installed. The opener is not the fixture's own and must be put back for
  // later tests.
  ~PowerManagerTest() override {
    power->StopIdleDetection();
    CHookManager::SetIdleSourceOpener(previousOpener);
  }

  // Moves the clock on and lets the scheduler's due entries run: the idle
  // check every 30 s, the hook manager's poll every second.
  void PassTo(uint64_t now) {
    g_fakeNow = now;
    InvokeNoParams(scheduler.Peek(), M_OnWin32ObjectSignaled);
  }
  // Goes past the idle source: the event fires at once, without a poll or a step of the clock.
  void Input() { hooks->FireEventByKey(M_MouseEvent); }
  std::vector<std::string> Heard() { return recorder->m_Heard; }

  ShippedTexts texts;
  TraceRecorder trace;
  ScopedErrorContext context;
  CHookManager::IdleSourceOpener previousOpener =
      CHookManager::SetIdleSourceOpener(&FakeIdle::Open);
  CTTPtr<CScheduler> scheduler{CreateObjectByClassKey(CScheduler::ClassKey())};
  ScopedGlobalObject installedScheduler{CScheduler::ClassKey(), scheduler.Peek()};
  CTTPtr<CHookManager> hooks{CreateObjectByClassKey(CHookManager::ClassKey())};
  ScopedGlobalObject installedHooks{CHookManager::ClassKey(), hooks.Peek()};
  CTTPtr<CPowerManager> power{CreateObjectByClassKey(CPowerManager::ClassKey())};
  CTTPtr<CEventRecorder> recorder{new CEventRecorder()};
  const std::string begin = M_IdleBeginEvent.ToString(), end = M_IdleEndEvent.ToString();
};

// The input at 29 s makes the check at 30 s find activity. The checks at 60 s and 90 s are quiet,
// and the second of them begins the idle period, 61 s after the input.
TEST_F(PowerManagerTest, InputJustBeforeACheckMakesTheComputerIdleTwoChecksLater) {
  ASSERT_TRUE(power->StartIdleDetection());
  const uint64_t start = g_fakeNow;
  PassTo(start + 29 * kSecond);
  Input();
  PassTo(start + 30 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
  PassTo(start + 60 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kOneQuietCheck);
  EXPECT_TRUE(Heard().empty());
  PassTo(start + 90 * kSecond);
  EXPECT_EQ(Heard(), std::vector<std::string>{begin});
  EXPECT_EQ(TraceRecorder::Lines(), std::vector<std::string>{"1000 The computer is idle."});
  // A further quiet check while already idle must not fire a second begin.
  PassTo(start + 120 * kSecond);
  EXPECT_EQ(Heard(), std::vector<std::string>{begin});

  // The clock stands still here, so the end comes from the input itself and not from the next
  // check.
  Input();
  EXPECT_EQ(Heard(), (std::vector<std::string>{begin, end}));
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
  EXPECT_EQ(TraceRecorder::Lines().back(), "1000 The computer is no longer idle.");
  // The input counts for the next check too.
  PassTo(start + 150 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
}

// The input at 31 s just misses the check at 30 s and is found at 60 s. The quiet checks are then
// 90 s and 120 s, so idleness begins 89 s after the input, the long end of the range.
TEST_F(PowerManagerTest, InputJustAfterACheckMakesTheComputerIdleThreeChecksLater) {
  ASSERT_TRUE(power->StartIdleDetection());
  const uint64_t start = g_fakeNow;
  PassTo(start + 30 * kSecond);
  PassTo(start + 31 * kSecond);
  Input();
  PassTo(start + 60 * kSecond);
  PassTo(start + 90 * kSecond);
  EXPECT_TRUE(Heard().empty());
  PassTo(start + 120 * kSecond);
  EXPECT_EQ(Heard(), std::vector<std::string>{begin});
}

// The quiet check at 30 s is cancelled by the input found at 60 s. Two quiet checks in a row are
// needed, so 90 s is the first again and 120 s the second.
TEST_F(PowerManagerTest, InputBeforeTheSecondQuietCheckStartsTheCountAgain) {
  ASSERT_TRUE(power->StartIdleDetection());
  const uint64_t start = g_fakeNow;
  PassTo(start + 30 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kOneQuietCheck);
  Input();
  PassTo(start + 60 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
  PassTo(start + 90 * kSecond);
  EXPECT_TRUE(Heard().empty());
  PassTo(start + 120 * kSecond);
  EXPECT_EQ(Heard(), std::vector<std::string>{begin});
}

TEST_F(PowerManagerTest, StartingTwiceOpensTheSourceOnceAndSchedulesOneCheck) {
  ASSERT_TRUE(power->StartIdleDetection());
  const size_t entries = scheduler->EntryCount();
  // A repeated start reports success but adds no entry and opens no source.
  ASSERT_TRUE(power->StartIdleDetection());
  EXPECT_EQ(FakeIdle::opened, 1);
  EXPECT_EQ(scheduler->EntryCount(), entries);
  EXPECT_EQ(entries, 2u);  // the check and the poll
  EXPECT_NE(hooks->MouseMessage(), 0u);
}

TEST_F(PowerManagerTest, StoppingWhileIdleFiresNoEndAndTheNextStartGoesOnFromThere) {
  ASSERT_TRUE(power->StartIdleDetection());
  PassTo(g_fakeNow + 30 * kSecond);
  PassTo(g_fakeNow + 30 * kSecond);
  ASSERT_EQ(Heard(), std::vector<std::string>{begin});
  EXPECT_TRUE(power->StopIdleDetection());
  EXPECT_EQ(scheduler->EntryCount(), 0u);
  EXPECT_FALSE(hooks->HasIdleSource());
  EXPECT_EQ(hooks->MouseMessage(), 0u);
  // Nobody listens after the stop, so this input neither fires an end nor changes the idle state.
  Input();
  EXPECT_EQ(Heard(), std::vector<std::string>{begin});
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kIdle);

  ASSERT_TRUE(power->StartIdleDetection());
  EXPECT_EQ(FakeIdle::opened, 2);
  Input();
  EXPECT_EQ(Heard(), (std::vector<std::string>{begin, end}));
}

// The source tells only how long ago the last input was, so a smaller answer than before, 6000 to
// 100, means input in between, while 5000 to 6000 is time passing.
TEST_F(PowerManagerTest, ADropOfTheIdleTimeIsInputAndARiseIsNot) {
  FakeIdle::idle = 5000;
  ASSERT_TRUE(power->StartIdleDetection());
  const uint64_t start = g_fakeNow;
  FakeIdle::idle = 6000;
  PassTo(start + kSecond);
  PassTo(start + 30 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kOneQuietCheck);
  FakeIdle::idle = 100;
  // A poll at 31 s sees the drop well before the check at 60 s, so the result does not hang on
  // which of the two runs first at 60 s.
  PassTo(start + 31 * kSecond);
  PassTo(start + 60 * kSecond);
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
}

TEST_F(PowerManagerTest, IdleDetectionDoesNotStartWithoutASourceOrASchedulerAndTriesAgainLater) {
  FakeIdle::opens = false;
  EXPECT_FALSE(power->StartIdleDetection());
  FakeIdle::opens = true;
  FakeIdle::answers = false;
  EXPECT_FALSE(power->StartIdleDetection());
  // The source that opened but gave no answer is kept, so the next start uses it again and the
  // count of openings stays at 1.
  EXPECT_TRUE(hooks->HasIdleSource());
  FakeIdle::answers = true;
  EXPECT_TRUE(power->StartIdleDetection());
  EXPECT_EQ(FakeIdle::opened, 1);
  power->StopIdleDetection();
  {
    const ScopedGlobalObject noScheduler(CScheduler::ClassKey(), nullptr);
    EXPECT_FALSE(power->StartIdleDetection());
    EXPECT_FALSE(power->IsStarted());
  }
  const ScopedGlobalObject noHooks(CHookManager::ClassKey(), nullptr);
  CTTPtr<CPowerManager> other(CreateObjectByClassKey(CPowerManager::ClassKey()));
  EXPECT_FALSE(other->StartIdleDetection());
}

// Under a virtual display the real screen saver's idle time drives the hook
// manager's polls, once a second on the system's clock.
TEST(RealIdleTime, AMouseMoveEndsTheIdlePeriodAtOnce) {
  const VirtualDisplay display;
  if (!display.IsRunning()) GTEST_SKIP() << display.SkipReason();
  if (!HasProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const ShippedTexts texts;
  const ScopedErrorContext context;
  // Without an opener set by a test, the hook manager turns to the real screen saver.
  const CHookManager::IdleSourceOpener previous = CHookManager::SetIdleSourceOpener(nullptr);
  CTTPtr<CScheduler> scheduler(CreateObjectByClassKey(CScheduler::ClassKey()));
  const ScopedGlobalObject installedScheduler(CScheduler::ClassKey(), scheduler.Peek());
  CTTPtr<CHookManager> hooks(CreateObjectByClassKey(CHookManager::ClassKey()));
  const ScopedGlobalObject installedHooks(CHookManager::ClassKey(), hooks.Peek());
  CTTPtr<CPowerManager> power(CreateObjectByClassKey(CPowerManager::ClassKey()));
  CTTPtr<CEventRecorder> recorder(new CEventRecorder());
  AddEventHandler(power.Peek(), M_IdleEndEvent, recorder.Peek());
  ASSERT_TRUE(power->StartIdleDetection());
  // Two quiet checks.
  InvokeNoParams(power.Peek(), M_CheckIdleStateEvent);
  // Calling the check directly saves the minute that two scheduled checks would take.
  InvokeNoParams(power.Peek(), M_CheckIdleStateEvent);
  ASSERT_EQ(power->IdleStateValue(), CPowerManager::kIdle);

  // Longer than the poll's period of one second, so a poll is due when the mouse moves.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  ASSERT_EQ(RunProgram({"xdotool", "mousemove", "200", "200"}), 0);
  // The scheduler has to run its own poll here; the event is not fired by hand.
  EXPECT_TRUE(PumpUntil([&] { return !recorder->m_Heard.empty(); }));
  EXPECT_EQ(power->IdleStateValue(), CPowerManager::kActive);
  power->StopIdleDetection();
  CHookManager::SetIdleSourceOpener(previous);
}

}  // namespace
}  // namespace qv::test
