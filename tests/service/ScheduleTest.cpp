// Next runs computed with a clock of the test's own, under a time zone with
// daylight saving, and read back as the console lists them.
#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "service/ConsoleClient.h"
#include "service/LocalFileTime.h"
#include "service/ServiceEvent.h"
#include "service/ServicePaths.h"
#include "tests/support/ScopedEnvironment.h"

namespace qv {
namespace {

// Central Europe: summer time from the last Sunday of March, 02:00 → 03:00.
constexpr const char* kZoneWithSummerTime = "CET-1CEST,M3.5.0,M10.5.0/3";

// A local time as a clock on the wall shows it, with the month counted from 1. It carries no zone
// or summer time flag; SetNow works that out.
struct Wall {
  int year, month, day, hour, minute;
};

// Both the TZ variable and the service clock belong to the whole process, so TearDown undoes them
// for later tests. A test calls SetNow before Prepare, because the next run is computed from that
// clock.
class Schedules : public testing::Test {
 protected:
  void SetUp() override {
    zone_.emplace("TZ", kZoneWithSummerTime);
    // The C library keeps the zone it has read, so a changed TZ has to be read again before local
    // times are computed.
    tzset();
  }
  void TearDown() override {
    SetServiceClock({});
    // The variable goes first, so that the tzset below reads the environment without the test's
    // zone.
    zone_.reset();
    tzset();
  }

  // The clock shows this local wall-clock time.
  static void SetNow(const Wall& wall) {
    tm parts{};
    // A tm counts years from 1900 and months from 0, so 31.03.2024 is stored as 124, 2, 31.
    parts.tm_year = wall.year - 1900;
    parts.tm_mon = wall.month - 1;
    parts.tm_mday = wall.day;
    parts.tm_hour = wall.hour;
    parts.tm_min = wall.minute;
    // With -1 mktime itself finds out whether summer time holds: 30.03.2024 12:00 becomes 11:00
    // UTC, while 31.03.2024 12:34 becomes 10:34 UTC.
    parts.tm_isdst = -1;
    const time_t utc = mktime(&parts);
    // The time is captured by value and stands still until the next SetNow, so a slow test run
    // cannot move an expected minute.
    SetServiceClock([utc] { return utc; });
  }

  // The lines the console prints of the event's record from "used from" on.
  static std::string Listed(const ServiceEvent& event) {
    // The buffer starts at the size of a shared page and is then cut to the length WriteRecord
    // returns, so the printer gets no trailing bytes.
    std::vector<uint8_t> record(GetSharedPageSize());
    record.resize(event.WriteRecord(record.data(), record.size()));
    testing::internal::CaptureStdout();
    PrintEventRecord(record);
    const std::string printed = testing::internal::GetCapturedStdout();
    const size_t from = printed.find("\tused from: ");
    // Without the label the whole text is returned, so that a failed comparison shows what was
    // printed instead.
    return from == std::string::npos ? printed : printed.substr(from);
  }

  static std::unique_ptr<TimerEvent> Timer(PeriodValue period, std::optional<DateValue> date,
                                           std::optional<TimeValue> time) {
    Schedule schedule;
    schedule.period = period;
    schedule.date = date;
    schedule.time = time;
    return std::make_unique<TimerEvent>(1, "1000", std::vector<std::u16string>{u"Job"}, schedule);
  }

 private:
  std::optional<test::ScopedEnvironment> zone_;
};

std::string Lines(const char* begin, const char* next) {
  std::string lines = std::string("\tused from: ") + begin + "\n";
  if (next) lines += std::string("\ttime of next run: ") + next + "\n";
  return lines;
}

TEST_F(Schedules, EachKindComputesItsFirstRun) {
  struct Case {
    const char* what;
    // The second number depends on the kind: a count of minutes, hours or days, a weekday from 1
    // for Monday to 7 for Sunday, or a day of the month. Daily rows give 0.
    PeriodValue period;
    DateValue date;
    TimeValue time;
    Wall now;
    const char* begin;
    const char* next;  // nullptr: no next run
  };
  // Minutes begun in the past run a minute from now, whatever the period; begun ahead, at begin
  // plus period. Hours keep the begin's minute: for :20, 12:34 gives 13:20 and 12:10 gives 12:20,
  // though the period is 2. Days step from the begin: 31.03.2024 is 90 days after 01.01.2024, a
  // multiple of 3. A month too short for the day is passed over, so 31 in April gives 31.05.
  const Case cases[] = {
      {"minutes, begun long ago: a minute from now", {kEveryMinutes, 15}, {30, 3, 2024}, {10, 0},
       {2024, 3, 31, 12, 34}, "30.03.2024 10:00", "31.03.2024 12:35"},
      {"minutes, begins ahead", {kEveryMinutes, 15}, {2, 4, 2024}, {8, 0}, {2024, 3, 31, 12, 34},
       "02.04.2024 08:00", "02.04.2024 08:15"},
      {"hours, past the minute", {kEveryHours, 2}, {30, 3, 2024}, {10, 20}, {2024, 3, 31, 12, 34},
       "30.03.2024 10:20", "31.03.2024 13:20"},
      {"hours, before the minute", {kEveryHours, 2}, {30, 3, 2024}, {10, 20}, {2024, 3, 31, 12, 10},
       "30.03.2024 10:20", "31.03.2024 12:20"},
      {"days, ahead", {kEveryDays, 2}, {30, 3, 2024}, {10, 20}, {2024, 3, 31, 12, 34},
       "30.03.2024 10:20", "01.04.2024 10:20"},
      // The change to summer time moves no wall-clock time.
      {"days over the change to summer time", {kEveryDays, 1}, {30, 3, 2024}, {2, 30},
       {2024, 3, 30, 12, 0}, "30.03.2024 02:30", "31.03.2024 02:30"},
      {"days, begun long ago, ahead today", {kEveryDays, 3}, {1, 1, 2024}, {20, 0},
       {2024, 3, 31, 12, 0}, "01.01.2024 20:00", "31.03.2024 20:00"},
      {"daily, ahead", {kDaily, 0}, {1, 1, 2024}, {7, 0}, {2024, 3, 31, 6, 59}, "01.01.2024 07:00",
       "31.03.2024 07:00"},
      {"daily, at the minute", {kDaily, 0}, {1, 1, 2024}, {7, 0}, {2024, 3, 31, 7, 0},
       "01.01.2024 07:00", "01.04.2024 07:00"},
      {"daily over the change to winter time", {kDaily, 0}, {1, 1, 2024}, {2, 30},
       {2024, 10, 26, 23, 0}, "01.01.2024 02:30", "27.10.2024 02:30"},
      {"weekly, today ahead", {kWeekly, 1}, {1, 1, 2024}, {7, 0}, {2024, 4, 1, 6, 0},
       "01.01.2024 07:00", "01.04.2024 07:00"},
      {"weekly, today passed", {kWeekly, 1}, {1, 1, 2024}, {7, 0}, {2024, 4, 1, 8, 0},
       "01.01.2024 07:00", "08.04.2024 07:00"},
      {"weekly, Sunday from a Sunday", {kWeekly, 7}, {1, 1, 2024}, {7, 0}, {2024, 3, 31, 12, 0},
       "01.01.2024 07:00", "07.04.2024 07:00"},
      {"weekly, Wednesday from a Monday", {kWeekly, 3}, {1, 1, 2024}, {7, 0}, {2024, 4, 1, 12, 0},
       "01.01.2024 07:00", "03.04.2024 07:00"},
      {"monthly, today ahead", {kMonthly, 10}, {1, 1, 2024}, {7, 0}, {2024, 3, 10, 6, 0},
       "01.01.2024 07:00", "10.03.2024 07:00"},
      {"monthly, last day of a leap February", {kMonthly, kLastDayOfMonth}, {1, 1, 2024}, {7, 0},
       {2024, 2, 10, 12, 0}, "01.01.2024 07:00", "29.02.2024 07:00"},
      {"monthly, last day of a February", {kMonthly, kLastDayOfMonth}, {1, 1, 2023}, {7, 0},
       {2023, 2, 10, 12, 0}, "01.01.2023 07:00", "28.02.2023 07:00"},
      {"monthly, last day passed", {kMonthly, kLastDayOfMonth}, {1, 1, 2024}, {7, 0},
       {2024, 1, 31, 8, 0}, "01.01.2024 07:00", "29.02.2024 07:00"},
      {"monthly, 31 in April", {kMonthly, 31}, {1, 1, 2024}, {7, 0}, {2024, 4, 10, 12, 0},
       "01.01.2024 07:00", "31.05.2024 07:00"},
      {"monthly, 30 after January", {kMonthly, 30}, {1, 1, 2024}, {7, 0}, {2024, 1, 31, 12, 0},
       "01.01.2024 07:00", "30.03.2024 07:00"},
      // The fixed month table gives February 28 days, leap year or not.
      {"monthly, 29 after January of a leap year", {kMonthly, 29}, {1, 1, 2024}, {7, 0},
       {2024, 1, 31, 12, 0}, "01.01.2024 07:00", "29.03.2024 07:00"},
      {"monthly, over the year's end", {kMonthly, 15}, {1, 1, 2024}, {7, 0}, {2024, 12, 20, 12, 0},
       "01.01.2024 07:00", "15.01.2025 07:00"},
      {"a kind without rule", {99, 1}, {1, 1, 2024}, {7, 0}, {2024, 3, 31, 12, 0},
       "01.01.2024 07:00", nullptr},
  };
  for (const auto& c : cases) {
    SetNow(c.now);
    const auto event = Timer(c.period, c.date, c.time);
    event->Prepare();
    // The row's name goes with a failure, and EXPECT lets the remaining rows run.
    EXPECT_EQ(Listed(*event), Lines(c.begin, c.next)) << c.what;
  }
}

TEST_F(Schedules, AnAbsentDateAndTimeAreNow) {
  SetNow({2024, 7, 14, 9, 41});
  const auto event = Timer({kEveryHours, 1}, std::nullopt, std::nullopt);
  event->Prepare();
  // The next line dereferences the date, so the test stops here if Prepare has not filled it in.
  ASSERT_TRUE(event->GetSchedule().date);
  EXPECT_EQ(event->GetSchedule().date->day, 14);
  EXPECT_EQ(event->GetSchedule().time->minute, 41);
  EXPECT_EQ(Listed(*event), Lines("14.07.2024 09:41", "14.07.2024 10:41"));
}

TEST_F(Schedules, ALaterRunCountsFromNow) {
  SetNow({2024, 3, 31, 12, 0});
  // The begin equals the present minute, which is not yet the past: the first run is 12:00 plus 30
  // minutes.
  const auto event = Timer({kEveryMinutes, 30}, DateValue{31, 3, 2024}, TimeValue{12, 0});
  event->Prepare();
  EXPECT_EQ(Listed(*event), Lines("31.03.2024 12:00", "31.03.2024 12:30"));
  EXPECT_FALSE(event->IsMissed());
  // One minute after the due time of 12:30 the run counts as missed.
  SetNow({2024, 3, 31, 12, 31});
  EXPECT_TRUE(event->IsMissed());
  SetNow({2024, 3, 31, 12, 40});
  EXPECT_TRUE(event->ComputeNextRun());
  // The present time is kept as the last run, and the next is counted from it: 12:40 plus 30
  // minutes is 13:10, not the 13:00 that counting from the missed 12:30 would give.
  EXPECT_EQ(event->GetSchedule().last, LocalFileTimeOf(2024, 3, 31, 12, 40));
  EXPECT_EQ(Listed(*event), Lines("31.03.2024 12:00", "31.03.2024 13:10"));
  EXPECT_FALSE(event->IsMissed());
}

TEST_F(Schedules, AFileEventWaitsForChanges) {
  SetNow({2024, 3, 31, 12, 0});
  Schedule schedule;
  schedule.period = {kDaily, 0};
  schedule.time = TimeValue{18, 0};
  FileEvent event(2, "1000", {u"Job"}, u"/data", schedule);
  event.Prepare();
  // Unlike a timer, a file event has no next run after Prepare, even with a daily period and a
  // time set.
  EXPECT_EQ(event.GetSchedule().next, 0);
  EXPECT_FALSE(event.HasPendingRunAhead());
  // Only this call sets a run, here today's 18:00, as it is still ahead of 12:00.
  EXPECT_TRUE(event.ComputeNextRun());
  EXPECT_EQ(event.GetSchedule().next, LocalFileTimeOf(2024, 3, 31, 18, 0));
  EXPECT_TRUE(event.HasPendingRunAhead());
  EXPECT_TRUE(event.ClearPendingRun());
  // Dropping the pending run leaves no trace of a run having taken place.
  EXPECT_EQ(event.GetSchedule().last, 0);
  EXPECT_FALSE(event.HasPendingRunAhead());
}

}  // namespace
}  // namespace qv
