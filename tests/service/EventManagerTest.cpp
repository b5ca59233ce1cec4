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
#include "service/FieldRecord.h"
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
  int16_t AddSchedule(const Schedule& schedule) {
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
  // The next run as the event file and the listing hold it.
  int64_t StoredNextRun(int16_t id) {
    std::unique_ptr<ServiceEvent> loaded;
    EXPECT_EQ(LoadEventFile(std::to_string(id) + "_1000.event", loaded), 0u);
    const auto* timer = dynamic_cast<TimerEvent*>(loaded.get());
    return timer ? timer->GetSchedule().next : 0;
  }
  int64_t ListedNextRun(int16_t id) {
    const auto event = manager_->FindEvent(id);
    if (!event) return 0;
    std::vector<uint8_t> record(GetSharedPageSize());
    record.resize(manager_->WriteEventRecord(*event, record.data(), record.size()));
    EventRecordOptions listed;
    ParseFieldRecord(record.data(), record.size(), kTimerEvent, listed.ForKind(kTimerEvent));
    return listed.next.HasValue() ? listed.next.Value() : 0;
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

// The moment that fired is the timer's own, whatever the clock shows when
// the firing reads it: a second early, set back or on, or far on after a
// suspend over the due time. Each due time starts each of its events once,
// and the next run comes after it.
TEST_F(EventManagerTest, EachDueTimeStartsItsEventsOnceHoweverTheClockReads) {
  constexpr time_t kBegin = kStart + 5 * 60;
  const LocalMoment begin = SplitLocalFileTime(LocalFileTimeFromUtc(kBegin));
  struct Case {
    const char* what;
    PeriodValue period;
    time_t clockPastDue;   // seconds the clock shows past the due time as it fires
    int64_t nextPastDue;   // where the next run lies from the due time
  };
  const Case cases[] = {
      {"daily, the clock a second early", {kDaily, 0}, -1, kFileTimeDay},
      {"daily, the clock set back an hour", {kDaily, 0}, -3600, kFileTimeDay},
      {"daily, a suspend of three hours", {kDaily, 0}, 3 * 3600, kFileTimeDay},
      {"daily, the clock set on a day and an hour", {kDaily, 0}, 25 * 3600, 2 * kFileTimeDay},
      {"weekly, the clock a second early", {kWeekly, begin.weekday}, -1, 7 * kFileTimeDay},
      {"monthly, the clock a second early", {kMonthly, begin.day}, -1, 30 * kFileTimeDay},
      {"every 2 hours, the clock a second early", {kEveryHours, 2}, -1, 2 * kFileTimeHour},
      {"every 10 minutes, the clock a second early", {kEveryMinutes, 10}, -1, 10 * kMinute},
      {"every 10 minutes, a suspend of three hours", {kEveryMinutes, 10}, 3 * 3600,
       3 * kFileTimeHour + 10 * kMinute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClock(kStart);
    Restart();
    starts_.ids.clear();
    Schedule schedule;
    schedule.period = c.period;
    schedule.date = DateValue{begin.day, begin.month, begin.year};
    schedule.time = TimeValue{begin.hour, begin.minute};
    // Three events due in the same minute, fired in one wake-up.
    std::vector<int16_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(AddSchedule(schedule));
    ASSERT_EQ(timers_.timers.size(), 3u);
    const int64_t due = timers_.timers.begin()->second.due;
    for (const auto& [timer, armed] : timers_.timers) ASSERT_EQ(armed.due, due);

    SetClock(kStart + static_cast<time_t>((due - LocalNow()) / (kMinute / 60)) + c.clockPastDue);
    // What is armed at the due time again fires at once, as a scheduler
    // that wakes for a time already past does; a few rounds show it.
    for (int round = 0; round < 3; ++round) {
      std::vector<int32_t> dueNow;
      for (const auto& [timer, armed] : timers_.timers)
        if (armed.due == due) dueNow.push_back(timer);
      for (const int32_t timer : dueNow) timers_.Fire(timer);
    }
    EXPECT_EQ(starts_.ids, ids);
    ASSERT_EQ(timers_.timers.size(), 3u);
    for (const auto& [timer, armed] : timers_.timers) EXPECT_EQ(armed.due, due + c.nextPastDue);
    for (const int16_t id : ids) EXPECT_EQ(StoredNextRun(id), due + c.nextPastDue) << id;
    manager_->DeleteUserEvents("1000");
  }
}

// Added with a begin time long past, an event's first run is the one its
// rule gives, and the armed timer, the event file and the listing agree; so
// they do after a restart past that run, which is computed from then on.
TEST_F(EventManagerTest, AnEventAddedOrLoadedLateIsArmedAsItsFileAndListingSay) {
  const auto at = [](int day, int hour, int minute) {
    return LocalFileTimeOf(2026, 6, day, hour, minute);
  };
  struct Case {
    const char* what;
    PeriodValue period;
    std::optional<DateValue> date;
    std::optional<TimeValue> time;
    int addedHour, addedMinute;  // on Tuesday 9 June 2026
    int64_t next;
  };
  const Case cases[] = {
      {"every 2 hours from 07:15, added at 10:40", {kEveryHours, 2}, std::nullopt,
       TimeValue{7, 15}, 10, 40, at(9, 11, 15)},
      {"every 90 minutes from 08:30, added at 10:30", {kEveryMinutes, 90}, std::nullopt,
       TimeValue{8, 30}, 10, 30, at(9, 10, 31)},
      {"every 2 days from five days ago at 09:00", {kEveryDays, 2}, DateValue{4, 6, 2026},
       TimeValue{9, 0}, 10, 40, at(10, 9, 0)},
      {"daily without a time, added at 10:30", {kDaily, 0}, std::nullopt, std::nullopt, 10, 30,
       at(10, 10, 30)},
      {"daily at 07:00, added at 10:40", {kDaily, 0}, DateValue{1, 1, 2026}, TimeValue{7, 0}, 10,
       40, at(10, 7, 0)},
      {"weekly on Tuesday at 07:00, added on a Tuesday at 10:40", {kWeekly, 2},
       DateValue{1, 1, 2026}, TimeValue{7, 0}, 10, 40, at(16, 7, 0)},
      {"monthly on the 9th at 07:00, added on the 9th at 10:40", {kMonthly, 9},
       DateValue{1, 1, 2026}, TimeValue{7, 0}, 10, 40, LocalFileTimeOf(2026, 7, 9, 7, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetClock(kStart + (c.addedHour * 60 + c.addedMinute - (10 * 60 + 13)) * 60);
    Restart();
    Schedule schedule;
    schedule.period = c.period;
    schedule.date = c.date;
    schedule.time = c.time;
    const int16_t id = AddSchedule(schedule);
    EXPECT_EQ(OnlyTimerDue(), c.next);
    EXPECT_EQ(StoredNextRun(id), c.next);
    EXPECT_EQ(ListedNextRun(id), c.next);

    // Stopped over that run and started an hour after it.
    SetClock(now_ + static_cast<time_t>((c.next - LocalNow()) / (kMinute / 60)) + 3600);
    Restart();
    const int64_t armed = OnlyTimerDue();
    EXPECT_GT(armed, LocalNow());
    EXPECT_EQ(StoredNextRun(id), armed);
    EXPECT_EQ(ListedNextRun(id), armed);
    EXPECT_TRUE(starts_.ids.empty());
    manager_->DeleteUserEvents("1000");
  }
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
