#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qv {

namespace {

int CreateEventFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::system_category(), "eventfd");
  return fd;
}

// Empties the counter; true when it held a signal.
bool Drain(int fd) {
  uint64_t count = 0;
  return ::read(fd, &count, sizeof count) == sizeof count;
}

bool IsReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

Event::Event(EventReset reset) : reset_(reset), fd_(CreateEventFd()) {}

Event::~Event() { ::close(fd_); }

bool Event::Set() {
  sets_.fetch_add(1, std::memory_order_release);
  const uint64_t one = 1;
  // EAGAIN means the counter is full, which is signalled all the same.
  return ::write(fd_, &one, sizeof one) == sizeof one || errno == EAGAIN;
}

bool Event::Reset() { return Drain(fd_) || errno == EAGAIN; }

bool Event::ClaimSignal() {
  const bool signalled = reset_ == EventReset::kAuto ? Drain(fd_) : IsReadable(fd_);
  if (signalled) sets_.load(std::memory_order_acquire);
  return signalled;
}

}  // namespace qv
