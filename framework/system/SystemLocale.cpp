/*
 * Hands number, time and time zone requests straight to the platform layer and answers its HRESULT
 * unchanged, with no conversion added here.
 */
#include "framework/system/SystemLocale.h"

#include "platform/TimeZone.h"

qv::HRESULT FormatNumberGrouped(int64_t value, std::string& text) {
  return qv::FormatGroupedInteger(value, text);
}

qv::HRESULT SystemTimeToLocalText(const qv::CalendarTime& time, std::string& text) {
  return qv::FormatShortDateTime(time, text);
}

qv::HRESULT GetTimeZoneBiasSeconds(int32_t& seconds) {
  return qv::CurrentTimeZoneBiasSeconds(seconds);
}
