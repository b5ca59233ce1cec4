// The schedule rules of timer and file events. All arithmetic is on local
// file times, so a day is exactly 24 hours and daylight saving moves no
// wall-clock time.
#include "service/LocalFileTime.h"
#include "service/ServiceEvent.h"

namespace qv {
namespace {

// The lengths the monthly rule skips by; February always has 28 days here.
constexpr int kFixedMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  return month == 2 && IsLeapYear(year) ? 29 : kFixedMonthLengths[month - 1];
}

int64_t At(const LocalMoment& day, int hour, int minute) {
  return LocalFileTimeOf(day.year, day.month, day.day, hour, minute);
}

void NextMonth(int& year, int& month) {
  if (++month > 12) {
    month = 1;
    ++year;
  }
}

}  // namespace

void TimerEvent::PrepareBegin() {
  const LocalMoment now = SplitLocalFileTime(LocalFileTimeNow());
  if (!schedule_.date) schedule_.date = DateValue{now.day, now.month, now.year};
  if (!schedule_.time) schedule_.time = TimeValue{now.hour, now.minute};
  schedule_.begin = LocalFileTimeOf(schedule_.date->year, schedule_.date->month,
                                    schedule_.date->day, schedule_.time->hour,
                                    schedule_.time->minute);
}

void TimerEvent::Prepare() {
  PrepareBegin();
  ComputeNextRun();
}

void FileEvent::Prepare() { PrepareBegin(); }

bool TimerEvent::ComputeNextRunAt(int64_t now) {
  const LocalMoment today = SplitLocalFileTime(now);
  const LocalMoment begin = SplitLocalFileTime(schedule_.begin);
  const int bh = begin.hour;
  const int bm = begin.minute;
  const bool ahead = today.hour < bh || (today.hour == bh && today.minute < bm);
  schedule_.last = schedule_.last != 0 ? now : schedule_.begin;
  const int64_t reference = schedule_.last;
  const int n = schedule_.period.count;

  switch (schedule_.period.kind) {
    case kEveryMinutes:
      schedule_.next = reference + n * kFileTimeMinute;
      if (schedule_.next < now) schedule_.next = now + kFileTimeMinute;
      return true;
    case kEveryHours: {
      int64_t candidate = reference + n * kFileTimeHour;
      if (candidate < now) candidate = today.minute < bm ? now : now + kFileTimeHour;
      const LocalMoment at = SplitLocalFileTime(candidate);
      schedule_.next = At(at, at.hour, bm);
      return true;
    }
    case kEveryDays: {
      int64_t candidate = reference + n * kFileTimeDay;
      if (candidate < now) candidate = ahead ? now : now + kFileTimeDay;
      schedule_.next = At(SplitLocalFileTime(candidate), bh, bm);
      return true;
    }
    case kDaily:
      schedule_.next = At(SplitLocalFileTime(ahead ? now : now + kFileTimeDay), bh, bm);
      return true;
    case kWeekly: {
      int days = (n - today.weekday + 7) % 7;
      if (days == 0 && !ahead) days = 7;
      schedule_.next = At(SplitLocalFileTime(now + days * kFileTimeDay), bh, bm);
      return true;
    }
    case kMonthly: {
      const int wanted = n == kLastDayOfMonth ? DaysInMonth(today.year, today.month) : n;
      if (wanted == today.day && ahead) {
        schedule_.next = At(today, bh, bm);
        return true;
      }
      if (wanted > today.day && DaysInMonth(today.year, today.month) >= wanted) {
        schedule_.next = LocalFileTimeOf(today.year, today.month, wanted, bh, bm);
        return true;
      }
      int year = today.year;
      int month = today.month;
      NextMonth(year, month);
      int day = n;
      if (n == kLastDayOfMonth) {
        day = DaysInMonth(year, month);
      } else if (n > kFixedMonthLengths[month - 1]) {
        NextMonth(year, month);
      }
      schedule_.next = LocalFileTimeOf(year, month, day, bh, bm);
      return true;
    }
    default:
      return false;
  }
}

bool TimerEvent::IsMissed() const {
  // Judged by the next run alone: one computed when the event was added,
  // with a begin time long past, is already the first run still to come
  // and is not computed a second time from now.
  switch (schedule_.period.kind) {
    case kEveryMinutes:
    case kEveryHours:
    case kEveryDays:
    case kDaily:
    case kWeekly:
    case kMonthly:
      return schedule_.next < LocalFileTimeNow();
    default:
      return false;
  }
}

bool FileEvent::ScheduleRunAfterChange() {
  // With a last run set, the computation counts from now.
  schedule_.last = LocalFileTimeNow();
  return ComputeNextRun();
}

bool FileEvent::ClearPendingRun() {
  schedule_.last = 0;
  schedule_.next = 0;
  return true;
}

bool FileEvent::HasPendingRunAhead() const {
  return schedule_.last != 0 && schedule_.next > LocalFileTimeNow();
}

}  // namespace qv
