/*
 * Converts between file times, which count 100-nanosecond ticks from 1601 in UTC, and calendar
 * times in the local zone, and derives date conventions from strftime-style formats. The
 * conversions go through the C library's time_t, shifting by the seconds between 1601 and 1970,
 * and write their result only on success. For the conventions, a format is expanded, cut into
 * fields and then judged by the order of its first two fields and the text between them. What a
 * format does not settle keeps the value the caller put in.
 */
#include "platform/LocalTime.h"

#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int kFirstYear = 1601;
// A signed 64-bit count of ticks runs out during 30828, so this is the last year it covers whole.
constexpr int kLastYear = 30827;

// 2000 is a leap year, being divisible by 400; 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Needs a month from 1 to 12, as it indexes the table with month - 1.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The order of the tests matters: the month's range is settled before DaysInMonth uses it as an
// index. A second of 60 is refused.
bool IsValid(const CalendarTime& time) {
  return time.year >= kFirstYear && time.year <= kLastYear && time.month >= 1 && time.month <= 12 &&
         time.day >= 1 && time.day <= DaysInMonth(time.year, time.month) && time.hour >= 0 &&
         time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
         time.second <= 59 && time.milliseconds >= 0 && time.milliseconds <= 999;
}

enum class Field { Day, Month, Year, Other };

// Covers the characters from begin up to but not including end, with the percent sign and any
// flags: in "%d.%m.%Y" the first field is 0 to 2 and the second 3 to 5.
struct FormatField {
  Field field;
  size_t begin;
  size_t end;
};

Field FieldOf(char conversion) {
  switch (conversion) {
    case 'd':
    case 'e':
      return Field::Day;
    case 'm':
    case 'b':
    case 'B':
    case 'h':
      return Field::Month;
    case 'y':
    case 'Y':
      return Field::Year;
    default:
      return Field::Other;
  }
}

// The composite conversions some locales use for their plain formats.
std::string Expand(std::string_view format) {
  // Replaces %D, %F, %T and %R by their parts, so that "%D" shows its three fields and slashes to
  // FieldsOf. Other conversions are copied as they are.
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char* expansion = nullptr;
      switch (format[i + 1]) {
        case 'D':
          expansion = "%m/%d/%y";
          break;
        case 'F':
          expansion = "%Y-%m-%d";
          break;
        case 'T':
          expansion = "%H:%M:%S";
          break;
        case 'R':
          expansion = "%H:%M";
          break;
        default:
          break;
      }
      if (expansion) {
        out += expansion;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

std::vector<FormatField> FieldsOf(const std::string& format) {
  std::vector<FormatField> fields;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    const size_t begin = i++;
    // Flags and modifiers between the percent sign and the letter are passed over, so "%-d" counts
    // as a day just like "%d". A format that ends before the letter adds no field.
    while (i < format.size() &&
           std::string_view("-_0^#EO").find(format[i]) != std::string_view::npos)
      ++i;
    if (i >= format.size()) break;
    // A doubled percent sign is literal text, not a field.
    if (format[i] == '%') continue;
    fields.push_back({FieldOf(format[i]), begin, i + 1});
  }
  return fields;
}

// The text between the first two fields, when it fits the 3 characters the
// conventions keep.
bool SeparatorOf(const std::string& format, const std::vector<FormatField>& fields,
                 std::string& separator) {
  // In "%d.%m.%Y" this takes one character from position 2, the dot. On false the caller's
  // separator is untouched.
  if (fields.size() < 2) return false;
  const std::string between = format.substr(fields[0].end, fields[1].begin - fields[0].end);
  // Counted in UTF-16 units and not bytes, so a separator outside ASCII is not refused merely for
  // its longer UTF-8 form.
  if (between.empty() || Utf16Length(between) > 3) return false;
  separator = between;
  return true;
}

}  // namespace

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime& local) {
  if (fileTime > static_cast<uint64_t>(INT64_MAX)) return false;
  // Drops the fraction of a second; the milliseconds are taken from the file time itself further
  // down.
  const time_t seconds = static_cast<int64_t>(fileTime / kTicksPerSecond) - kSecondsFrom1601To1970;
  std::tm parts{};
  if (!localtime_r(&seconds, &parts)) return false;
  CalendarTime result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  // A rest of 1,234,567 ticks gives 123 ms; what lies below a millisecond is lost.
  result.milliseconds = static_cast<int>(fileTime % kTicksPerSecond / 10000);
  // The local year can leave the range although the file time is valid: file time 0 falls on the
  // last day of 1600 in zones west of UTC.
  if (result.year < kFirstYear || result.year > kLastYear) return false;
  local = result;
  return true;
}

bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t& fileTime) {
  if (!IsValid(local)) return false;
  std::tm parts = ToTm(local);
  // A negative value lets mktime find out whether daylight saving time applies on that date.
  parts.tm_isdst = -1;
  // mktime returns -1 both for an error and for the last second before 1970, so errno, cleared
  // here, has to tell them apart.
  errno = 0;
  const time_t seconds = mktime(&parts);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
  // The first hours of 1601 in a zone east of UTC lie before the file time epoch; the sum below
  // would be negative and wrap in the unsigned cast.
  if (seconds < -kSecondsFrom1601To1970) return false;
  // For 1970-01-01 00:00:00.250 in UTC, seconds is 0 and the result is 116,444,736,000,000,000 +
  // 2,500,000. The milliseconds come from the input, since mktime works in whole seconds.
  fileTime = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
             static_cast<uint64_t>(local.milliseconds) * 10000;
  return true;
}

// Order 0 is month-day, 1 day-month and 2 year-month, so "%Y-%m-%d" gives 2 with "-". Any other
// start, such as a weekday, leaves the order as it was. Order and separator are settled apart: a
// date of two fields can change the separator but not the order.
void DateConventionsFromFormats(std::string_view dateFormat, std::string_view timeFormat,
                                DateConventions& conventions) {
  const std::string date = Expand(dateFormat);
  const std::vector<FormatField> dateFields = FieldsOf(date);
  if (dateFields.size() >= 3) {
    const Field first = dateFields[0].field;
    const Field second = dateFields[1].field;
    if (first == Field::Month && second == Field::Day)
      conventions.dateOrder = 0;
    else if (first == Field::Day && second == Field::Month)
      conventions.dateOrder = 1;
    else if (first == Field::Year && second == Field::Month)
      conventions.dateOrder = 2;
  }
  SeparatorOf(date, dateFields, conventions.dateSeparator);
  const std::string time = Expand(timeFormat);
  SeparatorOf(time, FieldsOf(time), conventions.timeSeparator);
}

void ReadLocaleDateConventions(DateConventions& conventions) {
  // A locale object of its own leaves the process's global locale unchanged. If it cannot be made,
  // the conventions stay as they are.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!user) return;
  DateConventionsFromFormats(nl_langinfo_l(D_FMT, user), nl_langinfo_l(T_FMT, user), conventions);
  // Freed last, because the format strings belong to the locale object.
  freelocale(user);
}

}  // namespace qv
