/*
 * Brings each accepted date form to one of two plain texts, "YYYY-MM-DD hh:mm:ss" or "DD Mon YYYY
 * hh:mm:ss", which ParseDate reads into a broken-down time. That time is then moved to UTC by the
 * offset and counted in file-time ticks. The small readers consume the text from the front, so the
 * order of their calls is the date's own layout.
 */
#include "net/ReplyDates.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>

#include "platform/FileTime.h"

namespace qv {
namespace {

constexpr const char* kReplyDateMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                            "jul", "aug", "sep", "oct", "nov", "dec"};

// Takes exactly `digits` characters off the front; on failure the text stays as it was.
bool ReadNumber(std::string_view& text, size_t digits, int& value) {
  if (text.size() < digits) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  if (error != std::errc() || end != text.data() + digits) return false;
  text.remove_prefix(digits);
  return true;
}

bool Expect(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

int MonthNumber(std::string_view name) {
  if (name.size() != 3) return -1;
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (int month = 0; month < 12; ++month)
    if (lower == kReplyDateMonths[month]) return month;
  return -1;
}

// "hh:mm:ss" at the end of a date.
bool ReadTime(std::string_view text, std::tm& time) {
  return ReadNumber(text, 2, time.tm_hour) && Expect(text, ':') &&
         ReadNumber(text, 2, time.tm_min) && Expect(text, ':') &&
         ReadNumber(text, 2, time.tm_sec) && text.empty() && time.tm_hour < 24 &&
         time.tm_min < 60 && time.tm_sec < 60;
}

// "YYYY-MM-DD hh:mm:ss" or "DD Mon YYYY hh:mm:ss".
bool ParseDate(std::string_view text, std::tm& time) {
  // Length tells the two forms apart: 19 characters with a "-" after the year, or 20 with a month
  // name.
  if (text.size() == 19 && text[4] == '-') {
    int month = 0;
    if (!ReadNumber(text, 4, time.tm_year) || !Expect(text, '-') || !ReadNumber(text, 2, month) ||
        !Expect(text, '-') || !ReadNumber(text, 2, time.tm_mday) || !Expect(text, ' '))
      return false;
    time.tm_mon = month - 1;
  } else if (text.size() == 20) {
    if (!ReadNumber(text, 2, time.tm_mday) || !Expect(text, ' ')) return false;
    time.tm_mon = MonthNumber(text.substr(0, 3));
    text.remove_prefix(3);
    if (!Expect(text, ' ') || !ReadNumber(text, 4, time.tm_year) || !Expect(text, ' '))
      return false;
  } else {
    return false;
  }
  // The tm structure counts years from 1900, so 2024 becomes 124. An unknown month name arrives as
  // -1 and fails the range test.
  time.tm_year -= 1900;
  return time.tm_mon >= 0 && time.tm_mon < 12 && time.tm_mday >= 1 && time.tm_mday <= 31 &&
         ReadTime(text, time);
}

}  // namespace

bool ReplyDateToFileTime(std::string_view text, ReplyDateForms forms, uint64_t& fileTime) {
  if (text.size() < 10) return false;
  std::string date;
  int64_t offsetSeconds = 0;
  // Keeps the first 19 characters, so a fraction is dropped: "2024-05-01T10:20:30.123Z" becomes
  // "2024-05-01 10:20:30".
  if (text.size() > 10 && text[10] == 'T' && text.ends_with('Z')) {
    date = std::string(text.substr(0, 19));
    std::replace(date.begin(), date.end(), 'T', ' ');
  } else if (forms == ReplyDateForms::Json && text.size() > 10 && text[10] == 'T') {
    if (text.size() < 20 || (text[19] != '+' && text[19] != '-')) return false;
    // The last five characters are "hh:mm". For "+02:00" the hours give 2, the colon is passed
    // over and the offset is 7200 seconds.
    const std::string_view offset = text.substr(text.size() - 5);
    int hours = 0;
    int minutes = 0;
    std::string_view digits = offset;
    if (!ReadNumber(digits, 2, hours)) return false;
    digits.remove_prefix(digits.size() - 2);
    if (!ReadNumber(digits, 2, minutes)) return false;
    offsetSeconds = (hours * 60 + minutes) * 60 * (text[19] == '+' ? 1 : -1);
    date = std::string(text.substr(0, 19));
    std::replace(date.begin(), date.end(), 'T', ' ');
  } else {
    if (text.size() < 9) return false;
    // Cuts the weekday's five characters and the zone's four: "Wed, 01 May 2024 10:20:30 GMT"
    // leaves the 20 characters ParseDate expects.
    std::string_view rfc = text.substr(5, text.size() - 9);
    while (rfc.ends_with('+')) rfc.remove_suffix(1);
    while (rfc.starts_with('+')) rfc.remove_prefix(1);
    date = std::string(rfc);
  }
  std::tm time{};
  if (!ParseDate(date, time)) return false;
  // timegm reads the fields as UTC, so a time ahead of UTC has its offset subtracted:
  // 10:20:30+02:00 is 08:20:30.
  const int64_t seconds = static_cast<int64_t>(timegm(&time)) - offsetSeconds;
  const int64_t ticks = seconds * 10'000'000 + static_cast<int64_t>(kUnixEpochAsFileTime);
  // File times begin in 1601, and an earlier date has no unsigned value.
  if (ticks < 0) return false;
  fileTime = static_cast<uint64_t>(ticks);
  return true;
}

}  // namespace qv
