// A date and time of day, in no particular time zone.
#pragma once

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

}  // namespace qv
