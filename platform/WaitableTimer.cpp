/*
 * Builds one waitable timer from two timerfds, one on the monotonic clock and one on the wall
 * clock, joined under an epoll descriptor so that a waiter polls a single one. Setting one timer
 * disarms the other first. ClaimSignal reads the timers themselves, which makes the epoll
 * descriptor unready again.
 */
#include "platform/WaitableTimer.h"

#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/FileTime.h"

namespace qv {

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;

int Check(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::system_category(), what);
  return fd;
}

int CreateTimerFd(clockid_t clock) {
  // Non-blocking because ClaimSignal reads both timers, and a read of one that has not expired
  // would otherwise hang.
  return Check(::timerfd_create(clock, TFD_NONBLOCK | TFD_CLOEXEC), "timerfd_create");
}

int CreatePoller(int first, int second) {
  const int poller = Check(::epoll_create1(EPOLL_CLOEXEC), "epoll_create1");
  for (int fd : {first, second}) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event) != 0) {
      // The poller is closed here because the constructor does not hold it yet; errno is saved
      // before close can change it.
      const int error = errno;
      ::close(poller);
      throw std::system_error(error, std::system_category(), "epoll_ctl");
    }
  }
  return poller;
}

// 15,000,000 units give 1 s and 500,000,000 ns.
timespec ToTimespec(uint64_t units) {
  return {static_cast<time_t>(units / kUnitsPerSecond),
          static_cast<long>(units % kUnitsPerSecond * 100)};
}

// A zero due time would disarm a timerfd; the earliest real time is 1 ns.
timespec DueTimespec(uint64_t units) {
  timespec due = ToTimespec(units);
  if (due.tv_sec == 0 && due.tv_nsec == 0) due.tv_nsec = 1;
  return due;
}

bool Arm(int fd, int flags, const timespec& due, uint64_t period) {
  const itimerspec spec{ToTimespec(period), due};
  return ::timerfd_settime(fd, flags, &spec, nullptr) == 0;
}

void Disarm(int fd) {
  const itimerspec off{};
  ::timerfd_settime(fd, 0, &off, nullptr);
}

bool TakeExpirations(int fd) {
  uint64_t expirations = 0;
  // The read returns the number of expirations since the last one and resets it, so several missed
  // periods become one signal.
  if (::read(fd, &expirations, sizeof expirations) == sizeof expirations) return expirations > 0;
  // ECANCELED reports that the wall clock was set, which counts as a signal; EAGAIN means nothing
  // has expired.
  return errno == ECANCELED;
}

}  // namespace

WaitableTimer::WaitableTimer() {
  try {
    monotonic_ = CreateTimerFd(CLOCK_MONOTONIC);
    wallClock_ = CreateTimerFd(CLOCK_REALTIME);
    poller_ = CreatePoller(monotonic_, wallClock_);
  } catch (...) {
    // The destructor does not run when a constructor throws. Descriptors not yet made are still -1
    // and are skipped.
    CloseAll();
    throw;
  }
}

WaitableTimer::~WaitableTimer() { CloseAll(); }

void WaitableTimer::CloseAll() {
  for (int fd : {poller_, wallClock_, monotonic_}) {
    if (fd >= 0) ::close(fd);
  }
}

bool WaitableTimer::SetRelative(uint64_t delay, uint64_t period) {
  Disarm(wallClock_);
  return Arm(monotonic_, 0, DueTimespec(delay), period);
}

bool WaitableTimer::SetAbsolute(uint64_t dueFileTime, uint64_t period) {
  Disarm(monotonic_);
  // A due time before 1970 becomes 0, which fires at once.
  const uint64_t sinceUnixEpoch =
      dueFileTime > kUnixEpochAsFileTime ? dueFileTime - kUnixEpochAsFileTime : 0;
  return Arm(wallClock_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, DueTimespec(sinceUnixEpoch),
             period);
}

void WaitableTimer::Cancel() {
  Disarm(monotonic_);
  Disarm(wallClock_);
}

bool WaitableTimer::ClaimSignal() {
  // Both are read before they are combined: a short-circuit could leave the second timer unread
  // and the descriptor ready.
  const bool fromMonotonic = TakeExpirations(monotonic_);
  const bool fromWallClock = TakeExpirations(wallClock_);
  return fromMonotonic || fromWallClock;
}

}  // namespace qv
