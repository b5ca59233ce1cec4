/*
 * Converts between UTC seconds, UTC file times and local file times, and supplies the service's
 * idea of now. Local times are built by running wall-clock fields through the UTC calendar
 * functions; the zone's rules come in only where a value crosses between local and UTC. The clock
 * can be replaced and can run ahead by a fixed number of seconds, which SystemFileTimeOfLocal
 * takes off again.
 */
#include "service/LocalFileTime.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/LocalTime.h"

namespace qv {
namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kUnitsPerSecond = 10000000;

std::mutex clockLock;
std::function<time_t()> replacedClock;

// Whole seconds the service's clock runs ahead of the system's; 0 where the
// variable is unset or not a count of seconds.
time_t SecondsAhead() {
  // Read once, at the first call; a later change of the variable has no effect. "90" gives 90,
  // while "90s", "-5" and a number too large for long long give 0.
  static const time_t ahead = [] {
    const char* text = std::getenv("QUELVAR_SERVICE_CLOCK_AHEAD");
    if (!text || !*text) return time_t{0};
    char* end = nullptr;
    errno = 0;
    const long long seconds = std::strtoll(text, &end, 10);
    return *end == '\0' && errno == 0 && seconds > 0 ? static_cast<time_t>(seconds) : time_t{0};
  }();
  return ahead;
}

int64_t FromWallClock(const tm& parts) {
  // timegm normalizes the fields it is given, hence the copy. It applies no zone rules: 1970-01-01
  // 00:01 gives (60 + 11644473600) * 10000000.
  tm copy = parts;
  return (static_cast<int64_t>(timegm(&copy)) + kSecondsFrom1601To1970) * kUnitsPerSecond;
}

}  // namespace

int64_t LocalFileTimeOf(int year, int month, int day, int hour, int minute) {
  tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return FromWallClock(parts);
}

LocalMoment SplitLocalFileTime(int64_t fileTime) {
  // Floor division keeps times before 1970 on their own second.
  int64_t seconds = fileTime / kUnitsPerSecond;
  // Division rounds toward zero, so -1 would fall on second 0, 1601-01-01 00:00; stepping down
  // puts it at 1600-12-31 23:59.
  if (fileTime % kUnitsPerSecond < 0) --seconds;
  const time_t wall = static_cast<time_t>(seconds - kSecondsFrom1601To1970);
  tm parts{};
  gmtime_r(&wall, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1,          parts.tm_mday,
          parts.tm_hour,        parts.tm_min,  parts.tm_wday == 0 ? 7 : parts.tm_wday};
}

int64_t LocalFileTimeFromUtc(time_t utc) {
  tm parts{};
  localtime_r(&utc, &parts);
  return FromWallClock(parts);
}

uint64_t UtcFileTimeOfLocal(int64_t localFileTime) {
  if (localFileTime < 0) return 0;
  const int64_t seconds = localFileTime / kUnitsPerSecond;
  // CalendarTime is filled with whole seconds only, so the fraction goes around the conversion:
  // 15000000 splits into 1 second and 5000000 units, added back at the end.
  const int64_t units = localFileTime % kUnitsPerSecond;
  const time_t wall = static_cast<time_t>(seconds - kSecondsFrom1601To1970);
  tm parts{};
  gmtime_r(&wall, &parts);
  const CalendarTime local{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                           parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  uint64_t utc = 0;
  if (!LocalCalendarToFileTime(local, utc)) return 0;
  return utc + static_cast<uint64_t>(units);
}

int64_t LocalFileTimeNow() {
  std::function<time_t()> clock;
  {
    std::lock_guard hold(clockLock);
    // Copied so that the clock runs outside the lock and may itself call SetServiceClock.
    clock = replacedClock;
  }
  return LocalFileTimeFromUtc((clock ? clock() : time(nullptr)) + SecondsAhead());
}

uint64_t SystemFileTimeOfLocal(int64_t localFileTime) {
  const uint64_t utc = UtcFileTimeOfLocal(localFileTime);
  // With the service 60 seconds ahead, its 12:00 comes when the system clock shows 11:59, so 60
  // seconds are taken off.
  const uint64_t ahead = static_cast<uint64_t>(SecondsAhead()) * kUnitsPerSecond;
  return utc > ahead ? utc - ahead : utc;  // 0, not set, stays 0
}

void SetServiceClock(std::function<time_t()> clock) {
  std::lock_guard hold(clockLock);
  replacedClock = std::move(clock);
}

}  // namespace qv
