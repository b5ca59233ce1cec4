// The user's short date and time of day without seconds, of a local calendar
// time given by its fields (the file-time conversions keep their own
// calendar type). A negative result when the fields are no valid date and time.
#pragma once

#include <cstdint>
#include <string>

int32_t ShortDateTimeText(int year, int month, int day, int hour, int minute, std::string& text);
// The user's short date and time without seconds of a file time; the
// "out_of_range_time" text when it has no local time; empty, with the
// failure reported, when it cannot be written.
std::string TimeStampText(uint64_t fileTime);
