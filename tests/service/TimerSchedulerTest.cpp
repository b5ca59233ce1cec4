// The scheduler on a real wall-clock timer, with due times a fraction of a
// second ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/FileTime.h"
#include "service/LocalFileTime.h"
#include "service/TimerScheduler.h"
#include "tests/support/ScopedEnvironment.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The IDs in the order they fired; a hook may act from inside OnTimer.
class Recorder {
 public:
  void Fired(int32_t id, int64_t due) {
    std::function<void(int32_t)> hook;
    {
      std::lock_guard hold(lock_);
      fired_.push_back(id);
      dues_.push_back(due);
      hook = hook_;
    }
    if (hook) hook(id);
    changed_.notify_all();
  }
  std::vector<int32_t> WaitFor(size_t count) {
    std::unique_lock hold(lock_);
    changed_.wait_for(hold, 10s, [&] { return fired_.size() >= count; });
    return fired_;
  }
  // The due times the subscribers were told, in the order they fired.
  std::vector<int64_t> Dues() {
    std::lock_guard hold(lock_);
    return dues_;
  }
  void SetHook(std::function<void(int32_t)> hook) {
    std::lock_guard hold(lock_);
    hook_ = std::move(hook);
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<int32_t> fired_;
  std::vector<int64_t> dues_;
  std::function<void(int32_t)> hook_;
};

class TimerFiredSubscriber final : public TimerSubscriber {
 public:
  explicit TimerFiredSubscriber(Recorder& recorder) : recorder_(recorder) {}
  void OnTimer(int32_t timerId, int64_t localDue) override { recorder_.Fired(timerId, localDue); }

 private:
  Recorder& recorder_;
};

// TZ for one scope, read again by the C library on the way in and out.
class InZone {
 public:
  explicit InZone(const char* zone) : zone_(std::in_place, "TZ", zone) { tzset(); }
  ~InZone() {
    zone_.reset();
    tzset();
  }

 private:
  std::optional<test::ScopedEnvironment> zone_;
};

class TimerSchedulerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TimerScheduler::Start(scheduler_), 0u); }
  void TearDown() override { scheduler_.reset(); }

  // The local file time that many milliseconds from now.
  static int64_t In(std::chrono::milliseconds ahead) {
    return static_cast<int64_t>(CurrentFileTime()) + kFileTimeHour + ahead.count() * 10000;
  }
  int32_t Add(std::chrono::milliseconds ahead) {
    return scheduler_->AddTimer(In(ahead), std::make_shared<TimerFiredSubscriber>(recorder_));
  }

  // A zone an hour off UTC shows that due times are taken as local times.
  InZone zone_{"XYZ-1"};
  Recorder recorder_;
  std::unique_ptr<TimerScheduler> scheduler_;
};

TEST_F(TimerSchedulerTest, EarliestFirstAndEqualDueTimesInTheOrderAdded) {
  const int64_t due = In(150ms);
  const int32_t first =
      scheduler_->AddTimer(due, std::make_shared<TimerFiredSubscriber>(recorder_));
  const int32_t second =
      scheduler_->AddTimer(due, std::make_shared<TimerFiredSubscriber>(recorder_));
  const int32_t earliest = Add(60ms);
  EXPECT_EQ((std::vector<int32_t>{first, second, earliest}), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(recorder_.WaitFor(3), (std::vector<int32_t>{earliest, first, second}));
}

// The time that fired, not the clock read after the wake-up, is what a
// subscriber computes its next run from.
TEST_F(TimerSchedulerTest, EachSubscriberIsToldTheDueTimeItWasAddedFor) {
  const int64_t early = In(40ms);
  const int64_t late = In(90ms) + 1;  // not on a whole unit of anything
  scheduler_->AddTimer(late, std::make_shared<TimerFiredSubscriber>(recorder_));
  scheduler_->AddTimer(early, std::make_shared<TimerFiredSubscriber>(recorder_));
  recorder_.WaitFor(2);
  EXPECT_EQ(recorder_.Dues(), (std::vector<int64_t>{early, late}));
}

TEST_F(TimerSchedulerTest, NothingFiresBeforeItsTime) {
  const auto added = std::chrono::steady_clock::now();
  Add(120ms);
  recorder_.WaitFor(1);
  EXPECT_GE(std::chrono::steady_clock::now() - added, 110ms);
}

TEST_F(TimerSchedulerTest, CancellingTheArmedTimerArmsTheNext) {
  const int32_t armed = Add(50ms);
  const int32_t later = Add(150ms);
  EXPECT_EQ(scheduler_->CancelTimer(armed), 0u);
  EXPECT_EQ(scheduler_->CancelTimer(armed), kTimerNotFound);
  EXPECT_EQ(recorder_.WaitFor(1), std::vector<int32_t>{later});
  EXPECT_EQ(scheduler_->CancelTimer(later), kTimerNotFound);
}

TEST_F(TimerSchedulerTest, ASubscriberAddsAndCancelsFromInsideItsCall) {
  const int32_t starter = Add(50ms);
  const int32_t doomed = Add(150ms);
  // Far enough after the added timer's time that a starter firing late on a
  // busy machine still adds it ahead of the sentinel.
  const int32_t sentinel = Add(1000ms);
  int32_t added = kNoTimer;
  recorder_.SetHook([&](int32_t id) {
    if (id != starter) return;
    EXPECT_EQ(scheduler_->CancelTimer(doomed), 0u);
    added = scheduler_->AddTimer(In(50ms), std::make_shared<TimerFiredSubscriber>(recorder_));
  });
  const auto fired = recorder_.WaitFor(3);
  ASSERT_NE(added, kNoTimer);
  EXPECT_EQ(fired, (std::vector<int32_t>{starter, added, sentinel}));
  // A fired or cancelled ID is not given again soon.
  EXPECT_EQ(added, 3);
  EXPECT_EQ(Add(1000ms), 4);
}

TEST_F(TimerSchedulerTest, ADueTimeInThePastFiresAtOnce) {
  const int32_t past = Add(-60000ms);
  EXPECT_EQ(recorder_.WaitFor(1), std::vector<int32_t>{past});
}

TEST_F(TimerSchedulerTest, AnEarlierTimerReplacesTheArmedOne) {
  const int32_t late = Add(200ms);
  const int32_t early = Add(50ms);
  EXPECT_EQ(recorder_.WaitFor(2), (std::vector<int32_t>{early, late}));
}

// Each due time by the zone's rules on its own date: a summer run is armed
// two hours before UTC's wall clock even when armed in winter.
TEST(LocalDueTimes, ConvertByTheRulesOfTheirOwnDate) {
  const InZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const int64_t winter = LocalFileTimeOf(2026, 1, 15, 12, 0);
  const int64_t summer = LocalFileTimeOf(2026, 7, 15, 12, 0);
  EXPECT_EQ(static_cast<int64_t>(UtcFileTimeOfLocal(winter)), winter - kFileTimeHour);
  EXPECT_EQ(static_cast<int64_t>(UtcFileTimeOfLocal(summer)), summer - 2 * kFileTimeHour);
  EXPECT_EQ(UtcFileTimeOfLocal(summer + 1234567) - UtcFileTimeOfLocal(summer), 1234567u);
}

}  // namespace
}  // namespace qv
