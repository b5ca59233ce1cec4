// Local file times: the local wall-clock time counted as if it were UTC, in
// 100-nanosecond units since 1601-01-01; 0 means not set. Adding a day adds
// exactly 24 hours, so daylight saving never moves a wall-clock time.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace qv {

inline constexpr int64_t kFileTimeMinute = 600000000;
inline constexpr int64_t kFileTimeHour = 60 * kFileTimeMinute;
inline constexpr int64_t kFileTimeDay = 24 * kFileTimeHour;

struct LocalMoment {
  int year = 1601;
  int month = 1;  // 1 to 12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int weekday = 1;  // 1 Monday to 7 Sunday
};

int64_t LocalFileTimeOf(int year, int month, int day, int hour, int minute);
LocalMoment SplitLocalFileTime(int64_t fileTime);
// The local time of that UTC moment, by the time zone's rules.
int64_t LocalFileTimeFromUtc(time_t utc);
// The UTC file time of that local time, by the zone's rules on that date, so
// a run armed before a daylight-saving change still comes at its wall-clock
// time; a time before 1601 gives 0.
uint64_t UtcFileTimeOfLocal(int64_t localFileTime);

// Now, as a local file time; from the system clock unless a test put in its own.
int64_t LocalFileTimeNow();
// The UTC file time of the system clock at which the service's clock reaches
// that local time: the two differ only by the seconds the service's clock
// runs ahead ($QUELVAR_SERVICE_CLOCK_AHEAD, none unless a test sets it, so
// that it need not wait out a minute in real time).
uint64_t SystemFileTimeOfLocal(int64_t localFileTime);
// Replaces the clock's UTC seconds; an empty function puts the system clock back.
void SetServiceClock(std::function<time_t()> clock);

}  // namespace qv
