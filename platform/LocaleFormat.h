// Numbers and times written the way the user's locale writes them. The locale
// is the one the environment names (LC_ALL, then LC_NUMERIC or LC_TIME, then
// LANG); the process's own C locale stays untouched, so parsers and file
// formats are not affected.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CalendarTime.h"
#include "platform/ErrorCodes.h"

namespace qv {

// The integer without decimals, "-" in front when negative, its digits grouped
// by the first group size of the locale with the locale's thousands separator.
HRESULT FormatGroupedInteger(int64_t value, std::string& text);

// The locale's short date and its time of day without seconds, joined by one
// space. A time that is no valid date and time answers E_INVALIDARG.
HRESULT FormatShortDateTime(const CalendarTime& time, std::string& text);

}  // namespace qv
