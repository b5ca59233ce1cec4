/*
 * Turns a calendar schedule into the text of a systemd timer unit and reads it back from such
 * text. Writing checks the schedule first and then formats it. Reading finds the one calendar
 * line, parses it loosely and accepts the result when formatting it again gives the same text.
 * OnCalendarOf therefore defines the format for both directions: a change there also changes which
 * existing files can still be read.
 */
#include "platform/UserTimer.h"

#include <array>
#include <cstdio>

#include "platform/Format.h"
#include "platform/ServiceUnitText.h"

namespace qv {
namespace {

constexpr std::array<const char*, 7> kWeekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kCalendarKey = "OnCalendar=";

// The schedule of a calendar value as OnCalendarOf writes it: read back, it
// must give the same text.
bool ScheduleOfCalendar(const std::string& value, CalendarSchedule& schedule) {
  const size_t space = value.rfind(' ');
  if (space == std::string::npos) return false;
  const std::string days = value.substr(0, space);
  CalendarSchedule read;
  // The seconds are not parsed here; the comparison at the end refuses anything but ":00".
  if (std::sscanf(value.c_str() + space + 1, "%2d:%2d", &read.hour, &read.minute) != 2)
    return false;
  if (days == "*-*~01") {
    read.repeat = CalendarSchedule::Repeat::kMonthly;
    read.day = CalendarSchedule::kLastDay;
  } else if (days.starts_with("*-*-") && days != "*-*-*") {
    read.repeat = CalendarSchedule::Repeat::kMonthly;
    if (std::sscanf(days.c_str() + 4, "%2d", &read.day) != 1) return false;
  } else {
    // "*-*-*" matches no weekday and so keeps the daily default. Unknown text does too, and is
    // refused by the comparison below.
    for (size_t day = 0; day < kWeekdays.size(); ++day) {
      if (days != std::string(kWeekdays[day]) + " *-*-*") continue;
      read.repeat = CalendarSchedule::Repeat::kWeekly;
      read.day = static_cast<int>(day) + 1;
    }
  }
  // Both tests are needed. "*-*-31 07:30:00" would format back to itself but 31 is no valid day,
  // while "*-*-32 07:30:00" reads as kLastDay, which is written "*-*~01".
  if (!IsValidSchedule(read) || OnCalendarOf(read) != value) return false;
  schedule = read;
  return true;
}

}  // namespace

bool IsValidSchedule(const CalendarSchedule& schedule) {
  if (schedule.hour < 0 || schedule.hour > 23 || schedule.minute < 0 || schedule.minute > 59)
    return false;
  switch (schedule.repeat) {
    case CalendarSchedule::Repeat::kDaily:
      return true;
    case CalendarSchedule::Repeat::kWeekly:
      return schedule.day >= 1 && schedule.day <= 7;
    case CalendarSchedule::Repeat::kMonthly:
      // Days 29 to 31 are refused because some months lack them.
      return (schedule.day >= 1 && schedule.day <= 28) ||
             schedule.day == CalendarSchedule::kLastDay;
  }
  return false;
}

std::string OnCalendarOf(const CalendarSchedule& schedule) {
  const std::string time = Format("%02d:%02d:00", schedule.hour, schedule.minute);
  switch (schedule.repeat) {
    case CalendarSchedule::Repeat::kWeekly:
      // Sunday, 7, gives index 6. The remainder keeps the index inside the array even for a day
      // nobody checked.
      return std::string(kWeekdays[static_cast<size_t>(schedule.day - 1) % kWeekdays.size()]) +
             " *-*-* " + time;
    case CalendarSchedule::Repeat::kMonthly:
      if (schedule.day == CalendarSchedule::kLastDay) return "*-*~01 " + time;
      return Format("*-*-%02d ", schedule.day) + time;
    case CalendarSchedule::Repeat::kDaily:
      break;
  }
  return "*-*-* " + time;
}

bool TimerUnitText(const std::string& description, const CalendarSchedule& schedule,
                   std::string& text) {
  std::string head;
  if (!IsValidSchedule(schedule) || !UnitDescriptionLines(description, head)) return false;
  text = head + "\n[Timer]\n" + std::string(kCalendarKey) + OnCalendarOf(schedule) +
         "\nPersistent=true\n\n[Install]\nWantedBy=timers.target\n";
  return true;
}

bool ScheduleOfTimerText(std::string_view text, CalendarSchedule& schedule) {
  size_t found = std::string_view::npos;
  for (size_t at = text.find(kCalendarKey); at != std::string_view::npos;
       at = text.find(kCalendarKey, at + 1)) {
    // Only a line of its own, and only one such line.
    if (at != 0 && text[at - 1] != '\n') continue;
    // With two calendar lines the timer has more than one schedule, which a CalendarSchedule
    // cannot hold.
    if (found != std::string_view::npos) return false;
    found = at;
  }
  if (found == std::string_view::npos) return false;
  const size_t value = found + kCalendarKey.size();
  // The value may also end with the text, without a line break.
  const size_t end = text.find('\n', value);
  return ScheduleOfCalendar(
      std::string(
          text.substr(value, end == std::string_view::npos ? std::string_view::npos : end - value)),
      schedule);
}

}  // namespace qv
