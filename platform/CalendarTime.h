// A date and time of day, in no particular time zone.
#pragma once

#include <ctime>

namespace qv {

struct CalendarTime {
  int year = 1601;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

// The broken-down form of the C library, weekday and day of year left unset.
inline std::tm ToTm(const CalendarTime& time) {
  std::tm parts{};
  parts.tm_year = time.year - 1900;
  parts.tm_mon = time.month - 1;
  parts.tm_mday = time.day;
  parts.tm_hour = time.hour;
  parts.tm_min = time.minute;
  parts.tm_sec = time.second;
  return parts;
}

}  // namespace qv
