// Local date and time texts of file times (UTC 100-nanosecond counts), written
// and read by the user's date conventions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"

// The local calendar time of the file time, answering 1; 0 with the
// "out_of_range_time" text when the time cannot be converted.
int FileTimeToLocalText(uint64_t fileTime, qv::CalendarTime& local, std::string& text);
// The local date, hour and minute written in the conventions' date order with
// their separators. Missing conventions are a reported error and answer 0.
int FILETIMEToLocalStringFullHour(uint64_t fileTime, std::string& text,
                                  const qv::DateConventions* conventions);
// Reads a text written that way (missing numbers count as 0, seconds are 0) as
// a file time, answering 1; 0 for an invalid date or time.
int DaStringToSystemTime(std::string_view text, uint64_t& fileTime,
                         const qv::DateConventions* conventions);
