// Numbers and times as the user's locale writes them, and the time zone.
// Results are HRESULTs: 0 for success.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Com.h"
#include "platform/LocaleFormat.h"

// The integer without decimals, its digits grouped as the locale groups them.
qv::HRESULT FormatNumberGrouped(int64_t value, std::string& text);

// "<short date> <time without seconds>" of the locale.
qv::HRESULT SystemTimeToLocalText(const qv::CalendarTime& time, std::string& text);

// The seconds to add to local time to get UTC now, daylight saving included.
qv::HRESULT GetTimeZoneBiasSeconds(int32_t& seconds);
