// Local time over the C library: file times (UTC 100-nanosecond counts since
// 1601-01-01) to and from local calendar times by the time-zone rules of the
// date concerned, and the date conventions of the user's time locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CalendarTime.h"

namespace qv {

// False outside the years 1601 to 30827.
bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime& local);
// False for an invalid calendar date or time, or one the time zone cannot convert.
bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t& fileTime);

// How local dates are written. The defaults stand when the locale tells nothing.
struct DateConventions {
  int dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
  std::string dateSeparator = ".";
  std::string timeSeparator = ":";
};

// From the user's time locale (LC_TIME of the environment); what it does not
// tell keeps its value.
void ReadLocaleDateConventions(DateConventions& conventions);
// The same from a date format and a time format in strftime form.
void DateConventionsFromFormats(std::string_view dateFormat, std::string_view timeFormat,
                                DateConventions& conventions);

}  // namespace qv
