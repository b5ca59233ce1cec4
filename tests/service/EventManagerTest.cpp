// The event manager with stand-in monitors, a stand-in starter and a clock of
// the test's own, over event files in a scratch data folder.
#include "service/EventManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "service/EventFiles.h"
#include "service/LocalFileTime.h"
#include "service/ServicePaths.h"
#include "tests/service/FakeMonitors.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::FakeDrives;
using test::FakeFolders;
using test::FakeTimers;
using test::Starts;

constexpr int64_t kMinute = kFileTimeMinute;
constexpr time_t kStart = 1780999980;  // on a whole minute, as schedules count

class EventManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    tzset();
    SetClock(kStart);
  }
  void TearDown() override {
    manager_.reset();
    SetServiceClock({});
    zone_.reset();
    tzset();
  }

  void SetClock(time_t now) {
    now_ = now;
    SetServiceClock([this] { return now_; });
  }
  void Advance(int minutes) { SetClock(now_ + minutes * 60); }
  static int64_t LocalNow() { return LocalFileTimeNow(); }

  // A new manager over what the data folder holds, as at a service start.
  void Restart() {
    manager_.reset();
    timers_ = {};
    folders_ = {};
    ASSERT_EQ(EventManager::Start({&timers_, &drives_, &folders_, &starts_}, manager_), 0u);
  }

  uint32_t Add(const ServiceEvent& model, std::shared_ptr<ServiceEvent>& event) {
    std::vector<uint8_t> record(GetSharedPageSize());
    record.resize(model.WriteRecord(record.data(), record.size()));
    const uint32_t result = manager_->AddEvent("1000", record.data(), record.size(),
                                               model.GetKind(), event);
    if (result == 0) manager_->RegisterEvent(event);
    return result;
  }
  int16_t AddTimerEvent(int minutes) {
    Schedule schedule;
    schedule.period = {kEveryMinutes, minutes};
    std::shared_ptr<ServiceEvent> event;
    EXPECT_EQ(Add(TimerEvent(1, "1000", {u"Job"}, schedule), event), 0u);
    return event ? event->Id() : 0;
  }
  int16_t AddFileEvent(int minutes) {
    Schedule schedule;
    schedule.period = {kEveryMinutes, minutes};
    std::shared_ptr<ServiceEvent> event;
    EXPECT_EQ(Add(FileEvent(1, "1000", {u"Job"}, u"/data/in", schedule), event), 0u);
    return event ? event->Id() : 0;
  }
  int64_t OnlyTimerDue() {
    EXPECT_EQ(timers_.timers.size(), 1u);
    return timers_.timers.empty() ? 0 : timers_.timers.begin()->second.due;
  }
  int32_t OnlyTimer() {
    EXPECT_EQ(timers_.timers.size(), 1u);
    return timers_.timers.empty() ? kNoTimer : timers_.timers.begin()->first;
  }
  std::shared_ptr<FileEvent> StoredFileEvent(int16_t id) {
    std::unique_ptr<ServiceEvent> loaded;
    EXPECT_EQ(LoadEventFile(std::to_string(id) + "_1000.event", loaded), 0u);
    return std::shared_ptr<FileEvent>(dynamic_cast<FileEvent*>(loaded.release()));
  }

  std::optional<test::ScopedEnvironment> zone_{std::in_place, "TZ", "UTC"};
  test::ScratchFolder scratch_;
  test::ScopedEnvironment state_{"STATE_DIRECTORY", scratch_.Path()};
  time_t now_ = kStart;
  FakeTimers timers_;
  FakeFolders folders_;
  FakeDrives drives_;
  Starts starts_;
  std::shared_ptr<EventManager> manager_;
};

TEST_F(EventManagerTest, IdsGoOnAfterTheLargestAcrossDeletesAndRestarts) {
  Restart();
  EXPECT_EQ(AddTimerEvent(5), 1);
  EXPECT_EQ(AddTimerEvent(5), 2);
  EXPECT_EQ(AddTimerEvent(5), 3);
  EXPECT_EQ(manager_->DeleteEventById(2), 0u);
  EXPECT_EQ(manager_->DeleteEventById(2), kEventNotFound);
  EXPECT_EQ(AddTimerEvent(5), 4);
  ASSERT_EQ(manager_->DeleteEventById(4), 0u);
  Restart();
  EXPECT_EQ(manager_->CollectUserEventIds("1000"), (std::vector<int16_t>{1, 3}));
  EXPECT_EQ(AddTimerEvent(5), 4);
}

TEST_F(EventManagerTest, ATimerEventRunsAndArmsItsNextRun) {
  Restart();
  const int16_t id = AddTimerEvent(10);
  EXPECT_EQ(OnlyTimerDue(), LocalNow() + 10 * kMinute);
  Advance(10);
  timers_.Fire(OnlyTimer());
  EXPECT_EQ(starts_.ids, std::vector<int16_t>{id});
  EXPECT_EQ(OnlyTimerDue(), LocalNow() + 10 * kMinute);
  // The next run is in the file too.
  std::unique_ptr<ServiceEvent> stored;
  ASSERT_EQ(LoadEventFile(std::to_string(id) + "_1000.event", stored), 0u);
  EXPECT_EQ(static_cast<TimerEvent&>(*stored).GetSchedule().next, LocalNow() + 10 * kMinute);
}

TEST_F(EventManagerTest, ARunMissedWhileStoppedIsNotMadeUp) {
  Restart();
  AddTimerEvent(10);
  Advance(60);
  Restart();
  EXPECT_TRUE(starts_.ids.empty());
  EXPECT_GT(OnlyTimerDue(), LocalNow());
}

TEST_F(EventManagerTest, AScheduleThatNeverFallsDueArmsNothing) {
  Restart();
  Schedule never;
  never.period = {99, 1};  // a kind no rule knows
  auto event = std::make_shared<TimerEvent>(7, "1000", std::vector<std::u16string>{u"Job"}, never);
  ASSERT_EQ(manager_->InsertEvent(event), 0u);
  EXPECT_EQ(manager_->InsertEvent(event), kEventIdInUse);
  EXPECT_EQ(manager_->InsertEvent(nullptr), kEventMissing);
  manager_->RegisterEvent(event);
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(starts_.ids.empty());
}

TEST_F(EventManagerTest, ChangesRunTheJobsOnceAPeriodAfterTheLast) {
  Restart();
  const int16_t id = AddFileEvent(10);
  ASSERT_EQ(folders_.watches.size(), 1u);
  const int32_t watch = folders_.watches.begin()->first;
  EXPECT_EQ(folders_.watches.at(watch).path, "/data/in");
  EXPECT_EQ(folders_.watches.at(watch).user, "1000");
  EXPECT_TRUE(timers_.timers.empty());
  for (int change = 0; change < 3; ++change) {
    folders_.Change(watch);
    Advance(3);
  }
  const int64_t lastChange = LocalNow() - 3 * kMinute;
  EXPECT_EQ(OnlyTimerDue(), lastChange + 10 * kMinute);
  EXPECT_TRUE(starts_.ids.empty());
  Advance(7);
  timers_.Fire(OnlyTimer());
  EXPECT_EQ(starts_.ids, std::vector<int16_t>{id});
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_EQ(StoredFileEvent(id)->GetSchedule().next, 0);
}

TEST_F(EventManagerTest, ADelayedRunThatFellDueWhileStoppedRunsAtStart) {
  Restart();
  const int16_t id = AddFileEvent(10);
  folders_.Change(folders_.watches.begin()->first);
  Advance(30);
  Restart();
  const int64_t due = OnlyTimerDue();
  EXPECT_LT(due, LocalNow());
  timers_.Fire(OnlyTimer());
  EXPECT_EQ(starts_.ids, std::vector<int16_t>{id});
}

TEST_F(EventManagerTest, ADelayedRunStillAheadAtStartIsForgotten) {
  Restart();
  AddFileEvent(10);
  folders_.Change(folders_.watches.begin()->first);
  Advance(5);
  Restart();
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_EQ(folders_.watches.size(), 1u);
}

TEST_F(EventManagerTest, DeletingAFileEventCancelsItsPendingRun) {
  Restart();
  const int16_t id = AddFileEvent(10);
  folders_.Change(folders_.watches.begin()->first);
  ASSERT_EQ(timers_.timers.size(), 1u);
  EXPECT_EQ(manager_->DeleteEventById(id), 0u);
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(folders_.watches.empty());
  EXPECT_TRUE(manager_->CollectUserEventIds("1000").empty());
  std::unique_ptr<ServiceEvent> gone;
  EXPECT_NE(LoadEventFile(std::to_string(id) + "_1000.event", gone), 0u);
}

// Removing a watch waits for a notice under way, and the notice takes the
// event's lock: the watch goes without the lock held.
TEST_F(EventManagerTest, AFileEventDeletedWhileItsFolderIsToldGoesWithoutADeadlock) {
  Restart();
  const int16_t id = AddFileEvent(10);
  folders_.noticeAsTheWatchGoes = true;
  EXPECT_EQ(manager_->DeleteEventById(id), 0u);
  EXPECT_TRUE(folders_.noticesEnded);
  EXPECT_TRUE(folders_.watches.empty());
  // The late notice finds its watch gone and arms no run.
  EXPECT_TRUE(timers_.timers.empty());
}

TEST_F(EventManagerTest, DeletingATimerOrDriveEventLeavesNothingToFire) {
  Restart();
  const int16_t timer = AddTimerEvent(10);
  std::shared_ptr<ServiceEvent> drive;
  ASSERT_EQ(Add(DriveEvent(1, "1000", {u"Job"}, u"BACKUP", -1, -1), drive), 0u);
  ASSERT_EQ(drives_.entries.size(), 1u);
  const auto entry = *drives_.entries.begin();
  entry.second->OnDriveMatched(entry.first);
  EXPECT_EQ(starts_.ids, std::vector<int16_t>{drive->Id()});
  EXPECT_EQ(manager_->DeleteEventById(timer), 0u);
  EXPECT_EQ(manager_->DeleteEventById(drive->Id()), 0u);
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(drives_.entries.empty());
  entry.second->OnDriveMatched(entry.first);
  EXPECT_EQ(starts_.ids.size(), 1u);
}

TEST_F(EventManagerTest, AnEventWhoseFileCannotBeSavedDoesNotStay) {
  Restart();
  // A folder where the event file should be stops the save.
  ASSERT_EQ(mkdir(GetEventFilePath(1, "1000").c_str(), 0700), 0);
  Schedule schedule;
  schedule.period = {kEveryMinutes, 5};
  std::shared_ptr<ServiceEvent> event;
  EXPECT_NE(Add(TimerEvent(1, "1000", {u"Job"}, schedule), event), 0u);
  EXPECT_EQ(event, nullptr);
  EXPECT_TRUE(manager_->CollectUserEventIds("1000").empty());
  EXPECT_TRUE(timers_.timers.empty());
}

TEST_F(EventManagerTest, AUsersEventsGoTogether) {
  Restart();
  AddTimerEvent(5);
  AddFileEvent(5);
  auto other = std::make_shared<TimerEvent>(50, "1001", std::vector<std::u16string>{u"Job"},
                                            Schedule{});
  ASSERT_EQ(manager_->InsertEvent(other), 0u);
  manager_->DeleteUserEvents("1000");
  EXPECT_TRUE(manager_->CollectUserEventIds("1000").empty());
  EXPECT_EQ(manager_->CollectUserEventIds("1001"), std::vector<int16_t>{50});
  EXPECT_TRUE(timers_.timers.empty());
  EXPECT_TRUE(folders_.watches.empty());
}

}  // namespace
}  // namespace qv
