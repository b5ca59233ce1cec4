#include "framework/values/ShortDateTimeText.h"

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
