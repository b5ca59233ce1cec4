/*
 * Wraps an sd-bus connection so that a caller can wait on one descriptor for both its traffic and
 * its time-outs. An epoll set holds the bus socket and a timer; when it is signalled, Process
 * handles messages until none are left, and Rearm then sets both to what the connection needs
 * next.
 */
#include "platform/BusConnection.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace qv {

BusConnection::~BusConnection() { Close(); }

HRESULT BusConnection::Open(BusKind kind) {
  Close();
  const int opened =
      kind == BusKind::kSession ? sd_bus_open_user(&bus_) : sd_bus_open_system(&bus_);
  if (opened < 0) {
    bus_ = nullptr;
    return HResultFromErrno(-opened);
  }
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event busEvent{EPOLLIN, {}};
  epoll_event timerEvent{EPOLLIN, {}};
  if (epoll_ < 0 || timer_ < 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, sd_bus_get_fd(bus_), &busEvent) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &timerEvent) != 0) {
    const int error = errno;
    Close();
    return HResultFromErrno(error);
  }
  Rearm();
  return S_OK;
}

void BusConnection::Close() {
  if (bus_) sd_bus_flush_close_unref(bus_);
  bus_ = nullptr;
  if (epoll_ >= 0) ::close(epoll_);
  if (timer_ >= 0) ::close(timer_);
  epoll_ = timer_ = -1;
}

bool BusConnection::ClaimSignal() {
  uint64_t expirations = 0;
  // An expired timer stays readable until it is read, which would keep the wait set signalled. The
  // timer is non-blocking, so the loop ends when nothing is left.
  while (::read(timer_, &expirations, sizeof expirations) > 0) {
  }
  return true;
}

void BusConnection::Process() {
  if (!bus_) return;
  while (sd_bus_process(bus_, nullptr) > 0) {
  }
  Rearm();
}

void BusConnection::Rearm() {
  const int events = sd_bus_get_events(bus_);
  // Room to write is watched only while sd-bus asks for it; a socket is nearly always writable and
  // would otherwise wake the wait constantly.
  epoll_event busEvent{EPOLLIN | ((events > 0 && (events & POLLOUT)) ? EPOLLOUT : 0u), {}};
  epoll_ctl(epoll_, EPOLL_CTL_MOD, sd_bus_get_fd(bus_), &busEvent);
  uint64_t due = UINT64_MAX;
  itimerspec timer{};
  if (sd_bus_get_timeout(bus_, &due) >= 0 && due != UINT64_MAX) {
    // Zero disarms a timer: a time-out already due fires at once instead.
    due = due ? due : 1;
    // `due` is an absolute monotonic time in microseconds: 2,500,000 becomes 2 s and 500,000,000
    // ns. Without a time-out the zeroed value disarms the timer.
    timer.it_value.tv_sec = static_cast<time_t>(due / 1'000'000);
    timer.it_value.tv_nsec = static_cast<long>(due % 1'000'000 * 1000);
  }
  timerfd_settime(timer_, TFD_TIMER_ABSTIME, &timer, nullptr);
}

}  // namespace qv
