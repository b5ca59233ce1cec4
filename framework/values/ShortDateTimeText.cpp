/*
 * Writes a local calendar time, or a file time, as the user's short date and time. A file time is
 * first converted to local fields, which then go through the same formatting as fields given
 * directly.
 */
#include "framework/values/ShortDateTimeText.h"

#include "framework/errors/ErrorReporting.h"
#include "framework/values/TimeConversions.h"
#include "platform/LocaleFormat.h"

int32_t ShortDateTimeText(int year, int month, int day, int hour, int minute, std::string& text) {
  qv::CalendarTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  return qv::FormatShortDateTime(time, text);
}

std::string TimeStampText(uint64_t fileTime) {
  std::string text;
  qv::CalendarTime local;
  // On failure `text` already holds the out-of-range wording, so it is returned as it is.
  if (!FileTimeToLocalText(fileTime, local, text)) return text;
  const int32_t formatted =
      ShortDateTimeText(local.year, local.month, local.day, local.hour, local.minute, text);
  if (formatted >= 0) return text;
  // Whatever the formatter left in `text` is dropped in favour of the empty result.
  AddHResultError(static_cast<uint32_t>(formatted));
  return {};
}
