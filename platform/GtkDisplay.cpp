/*
 * Starts the display and turns GLib's default main context into a single descriptor for a wait
 * set. An epoll set holds the context's descriptors and a timer for its next timeout. After a
 * wake-up, ClaimSignal clears the timer and Serve dispatches events and calls Watch to register
 * and arm everything anew. The thread that constructs the waitable owns the context until
 * destruction.
 */
#include "platform/GtkDisplay.h"

#include <glib.h>
#include <sys/epoll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <system_error>

#include "platform/DesktopModule.h"

namespace qv {
namespace {

constexpr gint kLongestWaitMs = 100;
// Events dispatched in one turn before the wait set gets its say again.
constexpr int kMostIterations = 64;

// A variable set to an empty value counts as missing.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Errors and hang-ups need no mapping, as epoll reports them unasked.
uint32_t EpollEvents(gushort events) {
  uint32_t mapped = 0;
  if (events & G_IO_IN) mapped |= EPOLLIN;
  if (events & G_IO_OUT) mapped |= EPOLLOUT;
  if (events & G_IO_PRI) mapped |= EPOLLPRI;
  return mapped;
}

}  // namespace

bool UseDisplay() {
  // The first outcome is kept, so a failed start is not tried again.
  static const bool started =
      (Named("DISPLAY") || Named("WAYLAND_DISPLAY")) && Desktop() && Desktop()->StartDisplay();
  return started;
}

GlibContextWaitable::GlibContextWaitable() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) throw std::system_error(errno, std::system_category(), "epoll_create1");
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = timer_;
  if (timer_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, timer_, &event) != 0) {
    // Saved because close may overwrite errno.
    const int error = errno;
    if (timer_ >= 0) close(timer_);
    close(epoll_);
    throw std::system_error(error, std::system_category(), "timerfd");
  }
  // Held for good: the context's prepare and query belong to its owner.
  g_main_context_acquire(g_main_context_default());
  Watch();
}

GlibContextWaitable::~GlibContextWaitable() {
  g_main_context_release(g_main_context_default());
  close(timer_);
  close(epoll_);
}

bool GlibContextWaitable::ClaimSignal() {
  // The read disarms the signal of an expired timer. If a descriptor caused the wake-up, it
  // returns at once without data.
  uint64_t expirations = 0;
  (void)!read(timer_, &expirations, sizeof expirations);
  return true;
}

void GlibContextWaitable::Serve() {
  // If events remain after the last turn, Watch finds the context ready and signals again almost
  // at once.
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < kMostIterations && g_main_context_pending(context); ++i)
    g_main_context_iteration(context, FALSE);
  Watch();
}

void GlibContextWaitable::Watch() {
  GMainContext* context = g_main_context_default();
  gint priority = 0;
  const bool ready = g_main_context_prepare(context, &priority);
  std::vector<GPollFD> fds(8);
  gint timeout = -1;
  for (;;) {
    // Returns how many entries are needed; when they exceed the buffer, it grows and the query is
    // repeated.
    const gint count = g_main_context_query(context, priority, &timeout, fds.data(),
                                            static_cast<gint>(fds.size()));
    if (static_cast<size_t>(count) <= fds.size()) {
      fds.resize(static_cast<size_t>(count));
      break;
    }
    fds.resize(static_cast<size_t>(count));
  }
  // Taken out first, since adding a registered descriptor fails.
  for (const int fd : watched_) epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  watched_.clear();
  // The context may list one descriptor more than once.
  std::map<int, uint32_t> wanted;
  // Merged because epoll accepts a descriptor once: separate read and write entries become one
  // with both events.
  for (const GPollFD& fd : fds) wanted[fd.fd] |= EpollEvents(fd.events);
  for (const auto& [fd, events] : wanted) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0) watched_.push_back(fd);
  }
  // A timeout of 30 stays 30, while 250 or none (-1) becomes 100.
  const gint wait = ready ? 0 : (timeout < 0 ? kLongestWaitMs : std::min(timeout, kLongestWaitMs));
  itimerspec due{};
  // A zero due time would disarm the timer.
  const long nanoseconds = std::max<long>(static_cast<long>(wait) * 1000000L, 1L);
  due.it_value.tv_sec = nanoseconds / 1000000000L;
  due.it_value.tv_nsec = nanoseconds % 1000000000L;
  timerfd_settime(timer_, 0, &due, nullptr);
}

}  // namespace qv
