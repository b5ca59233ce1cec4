/*
 * Turns one line of a LIST reply into a file record. ParseFtpListLine strips the line end and
 * tries the Unix reading first, then the DOS one; the first that fits supplies the record. Both
 * split the line into words that remember their positions and cut the name from the line itself,
 * so blanks inside a name survive. Printed dates carry no zone and are taken as UTC on their way
 * to a file time. Nothing is kept between lines.
 */
#include "net/ftp/FtpListing.h"

#include <cctype>
#include <charconv>
#include <ctime>
#include <vector>

#include "platform/FileTime.h"

namespace qv {
namespace {

constexpr uint64_t kTicksPerSecond = 10'000'000;

// The whole text must be decimal digits: an empty text, a sign, a trailing letter or a value past
// 64 bits gives false. `value` may already be written by then, as with "12a".
bool Number(std::string_view text, uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

int MonthOf(std::string_view name) {
  static constexpr const char* kListingMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                   "jul", "aug", "sep", "oct", "nov", "dec"};
  if (name.size() != 3) return -1;
  for (int month = 0; month < 12; ++month) {
    bool same = true;
    for (size_t i = 0; i < 3; ++i)
      same = same && std::tolower(static_cast<unsigned char>(name[i])) == kListingMonths[month][i];
    if (same) return month;
  }
  return -1;
}

// `month` counts from 0. timegm reads the fields as UTC and carries a day or hour out of range
// into the next unit; a moment before 1970 becomes 0.
uint64_t FileTimeOf(int year, int month, int day, int hour, int minute) {
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  const time_t seconds = timegm(&moment);
  return seconds < 0 ? 0 : kUnixEpochAsFileTime + static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

// The blank-separated words of the line with where each begins.
std::vector<std::pair<std::string_view, size_t>> Words(std::string_view line) {
  std::vector<std::pair<std::string_view, size_t>> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const size_t begin = at;
    while (at < line.size() && line[at] != ' ') ++at;
    if (at > begin) words.emplace_back(line.substr(begin, at - begin), begin);
  }
  return words;
}

// After the last of `words` the name begins, behind one blank.
std::string_view NameAfter(std::string_view line, const std::pair<std::string_view, size_t>& word) {
  // A last word at 36 with 5 characters puts the name at 42. Only one blank is skipped, so a
  // name's own leading blanks are kept.
  const size_t end = word.second + word.first.size() + 1;
  return end < line.size() ? line.substr(end) : std::string_view();
}

bool ParseUnix(std::string_view line, uint64_t now, FindData& found) {
  if (line.empty() || std::string_view("-dlbcps").find(line[0]) == std::string_view::npos)
    return false;
  const auto words = Words(line);
  // The month stands behind the size; owner or group may be missing.
  for (size_t at = 3; at + 3 < words.size(); ++at) {
    const int month = MonthOf(words[at].first);
    uint64_t size = 0, day = 0;
    // A month name counts only between two numbers, the size and the day, so a group called "may"
    // behind a named owner is passed over. In "-rw-r--r-- 1 user group 12 Dec 16 12:00 name" the
    // match falls on word 5, counted from 0.
    if (month < 0 || !Number(words[at - 1].first, size) || !Number(words[at + 1].first, day))
      continue;
    const std::string_view when = words[at + 2].first;
    int year = 0, hour = 0, minute = 0;
    if (const size_t colon = when.find(':'); colon != std::string_view::npos) {
      uint64_t h = 0, m = 0;
      if (!Number(when.substr(0, colon), h) || !Number(when.substr(colon + 1), m)) continue;
      hour = static_cast<int>(h);
      minute = static_cast<int>(m);
      const time_t seconds = static_cast<time_t>((now - kUnixEpochAsFileTime) / kTicksPerSecond);
      std::tm today{};
      gmtime_r(&seconds, &today);
      // Today's year is only a first guess: read on 5 January 2027, "Dec 16 12:00" lands in
      // December 2027 and then steps back to 2026.
      year = today.tm_year + 1900;
      // A listing shows the time only for the recent months: a date ahead
      // of today (a day of clock skew allowed) is last year's.
      if (FileTimeOf(year, month, static_cast<int>(day), hour, minute) >
          now + 86'400 * kTicksPerSecond)
        --year;
    } else {
      uint64_t y = 0;
      if (!Number(when, y)) continue;
      year = static_cast<int>(y);
    }
    std::string_view name = NameAfter(line, words[at + 2]);
    if (name.empty()) return false;
    if (line[0] == 'l')
      if (const size_t arrow = name.find(" -> "); arrow != std::string_view::npos)
        name = name.substr(0, arrow);
    found = FindData{};
    found.dwFileAttributes = line[0] == 'd' ? kFileAttributeDirectory : 0x80;
    if (line[0] != 'd') {
      // 5,000,000,000 bytes become high 1 and low 705,032,704. A folder's size column is ignored.
      found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
      found.nFileSizeLow = static_cast<uint32_t>(size);
    }
    found.ftLastWriteTime = FileTimeOf(year, month, static_cast<int>(day), hour, minute);
    found.cFileName = name;
    return true;
  }
  return false;
}

bool ParseDos(std::string_view line, FindData& found) {
  const auto words = Words(line);
  if (words.size() < 4) return false;
  const std::string_view date = words[0].first, time = words[1].first;
  uint64_t month = 0, day = 0, year = 0, hour = 0, minute = 0;
  // The length check comes first because the fixed positions are read without further tests. The
  // year is all that follows position 6, so both "26" and "2026" fit.
  if (date.size() < 8 || date[2] != '-' || date[5] != '-' || !Number(date.substr(0, 2), month) ||
      !Number(date.substr(3, 2), day) || !Number(date.substr(6), year))
    return false;
  const size_t colon = time.find(':');
  if (colon == std::string_view::npos || time.size() < colon + 3 ||
      !Number(time.substr(0, colon), hour) || !Number(time.substr(colon + 1, 2), minute))
    return false;
  const std::string_view half = time.substr(colon + 3);
  // 12:00PM stays 12, 01:30PM becomes 13 and 12:15AM becomes 0; without a suffix the hour is taken
  // as a 24-hour one.
  if (half == "PM" && hour < 12) hour += 12;
  if (half == "AM" && hour == 12) hour = 0;
  // 26 becomes 2026 and 98 becomes 1998, while a four-digit year is left alone.
  if (year < 100) year += year < 70 ? 2000 : 1900;
  found = FindData{};
  const bool folder = words[2].first == "<DIR>";
  uint64_t size = 0;
  // The record has been cleared by now, so after a false return its former content is gone.
  if (!folder && !Number(words[2].first, size)) return false;
  found.dwFileAttributes = folder ? kFileAttributeDirectory : 0x80;
  found.nFileSizeHigh = static_cast<uint32_t>(size >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
  found.ftLastWriteTime = FileTimeOf(static_cast<int>(year), static_cast<int>(month) - 1,
                                     static_cast<int>(day), static_cast<int>(hour),
                                     static_cast<int>(minute));
  // The DOS form pads its columns: the name begins at its first letter.
  found.cFileName = line.substr(words[3].second);
  return true;
}

}  // namespace

bool ParseFtpListLine(std::string_view line, uint64_t now, FindData& found) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return ParseUnix(line, now, found) || ParseDos(line, found);
}

}  // namespace qv
