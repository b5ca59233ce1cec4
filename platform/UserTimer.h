// The timer of a user's service: when the user's service manager starts it,
// as one line of a calendar ("OnCalendar=") in local time. A run the manager
// missed while it was not running (the user logged out, the machine off)
// comes as soon as it runs again.
#pragma once

#include <string>
#include <string_view>

namespace qv {

struct CalendarSchedule {
  enum class Repeat { kDaily, kWeekly, kMonthly };
  static constexpr int kLastDay = 32;  // of a monthly schedule: each month's last day

  Repeat repeat = Repeat::kDaily;
  // Weekly: 1 Monday to 7 Sunday; monthly: 1 to 28, or kLastDay. Daily: unused.
  int day = 1;
  int hour = 0;
  int minute = 0;
};

bool IsValidSchedule(const CalendarSchedule& schedule);

// The calendar line's value: "*-*-* 07:30:00", "Mon *-*-* 07:30:00",
// "*-*-15 07:30:00" or "*-*~01 07:30:00" (the last day of each month).
std::string OnCalendarOf(const CalendarSchedule& schedule);

// The unit's text; false for a schedule that is not valid or a description
// that holds a control character.
bool TimerUnitText(const std::string& description, const CalendarSchedule& schedule,
                   std::string& text);
// The schedule of a timer's text as TimerUnitText writes it; false for any
// other calendar.
bool ScheduleOfTimerText(std::string_view text, CalendarSchedule& schedule);

}  // namespace qv
