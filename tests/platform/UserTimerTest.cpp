// The timers of users' services: the calendar line of each schedule, read
// back from the text written, and the systemd tools' view of them.
#include <gtest/gtest.h>

#include <string>

#include "platform/UserTimer.h"
#include "tests/support/Programs.h"

namespace qv {
namespace {

using Repeat = CalendarSchedule::Repeat;

// Each schedule goes to text and back, and the result is compared by its calendar line and repeat
// kind. The day is not compared directly, since a daily line has no place for it.
TEST(UserTimer, EachScheduleHasItsCalendarLineAndReadsBack) {
  struct Case {
    // The values are the repeat kind, the day, the hour and the minute. The day counts from 1 for
    // Monday to 7 for Sunday in weekly schedules and is the day of the month in monthly ones.
    CalendarSchedule schedule;
    const char* calendar;
  };
  // In systemd's calendar syntax "~" counts from the end of the month, so "*-*~01" is the last day
  // whether the month has 28 or 31.
  const Case cases[] = {
      {{Repeat::kDaily, 1, 7, 30}, "*-*-* 07:30:00"},
      {{Repeat::kDaily, 1, 0, 0}, "*-*-* 00:00:00"},
      {{Repeat::kWeekly, 1, 23, 59}, "Mon *-*-* 23:59:00"},
      {{Repeat::kWeekly, 7, 12, 5}, "Sun *-*-* 12:05:00"},
      {{Repeat::kMonthly, 15, 9, 0}, "*-*-15 09:00:00"},
      {{Repeat::kMonthly, 1, 9, 0}, "*-*-01 09:00:00"},
      {{Repeat::kMonthly, CalendarSchedule::kLastDay, 18, 45}, "*-*~01 18:45:00"},
  };
  // Without the systemd tools the round trip is still tested; only the check of the syntax by
  // systemd itself drops out.
  const bool canVerify = test::HasProgram("systemd-analyze");
  for (const auto& c : cases) {
    EXPECT_EQ(OnCalendarOf(c.schedule), c.calendar);
    std::string text;
    ASSERT_TRUE(TimerUnitText("Runs the job", c.schedule, text)) << c.calendar;
    EXPECT_EQ(text, std::string("[Unit]\nDescription=Runs the job\n\n[Timer]\nOnCalendar=") +
                        c.calendar + "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n");
    CalendarSchedule read;
    ASSERT_TRUE(ScheduleOfTimerText(text, read)) << c.calendar;
    EXPECT_EQ(OnCalendarOf(read), c.calendar);
    EXPECT_EQ(read.repeat, c.schedule.repeat) << c.calendar;
    if (canVerify) {
      EXPECT_EQ(test::RunProgram({"systemd-analyze", "calendar", c.calendar}), 0) << c.calendar;
    }
  }
}

TEST(UserTimer, WhatIsNoScheduleOfOursIsRefused) {
  // Days 29 and 31 do not occur in every month, so they are refused; kLastDay covers the end of
  // the month.
  const CalendarSchedule refused[] = {
      {Repeat::kDaily, 1, 24, 0},   {Repeat::kDaily, 1, 7, 60},   {Repeat::kDaily, 1, -1, 0},
      {Repeat::kWeekly, 0, 7, 0},   {Repeat::kWeekly, 8, 7, 0},   {Repeat::kMonthly, 0, 7, 0},
      {Repeat::kMonthly, 29, 7, 0}, {Repeat::kMonthly, 31, 7, 0},
  };
  for (const auto& schedule : refused) {
    std::string text;
    EXPECT_FALSE(TimerUnitText("x", schedule, text)) << OnCalendarOf(schedule);
  }
  std::string text;
  // A line feed in the description would start a new line in the unit file.
  EXPECT_FALSE(TimerUnitText("two\nlines", {}, text));
  // Calendars written by hand are not shown as one of ours.
  CalendarSchedule read;
  for (const char* other :
       {"OnCalendar=daily\n", "OnCalendar=*-*-* 7:30:00\n", "OnCalendar=Mon..Fri *-*-* 07:30:00\n",
        "OnCalendar=*-*-29 07:30:00\n", "OnCalendar=*-*-* 07:30:00 UTC\n", "Timer\n",
        "OnCalendar=*-*-* 07:30:00\nOnCalendar=*-*-* 08:30:00\n", "# OnCalendar=*-*-* 07:30:00\n"})
    EXPECT_FALSE(ScheduleOfTimerText(other, read)) << other;
}

}  // namespace
}  // namespace qv
