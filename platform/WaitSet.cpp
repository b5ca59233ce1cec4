/*
 * Waits on several descriptors with poll and turns a ready one into a claimed signal. Add and
 * Remove keep the handles packed at the front of the array, and Wait looks at them in that order,
 * then at the input. Readiness alone is no answer: ClaimSignal must agree too, or the wait goes on
 * for the time left.
 */
#include "platform/WaitSet.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;

// Fixes the end once, so repeated polls do not lengthen the wait.
class Deadline {
 public:
  explicit Deadline(WaitTimeout timeout)
      : forever_(timeout == kWaitForever),
        end_(Clock::now() + std::max(timeout, WaitTimeout::zero())) {}

  int RemainingMs() const {
    if (forever_) return -1;
    // Rounded up, as 0.4 ms cut to 0 would make the loop spin until the end. A wait beyond INT_MAX
    // ms is polled in parts.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
  }
  bool Passed() const { return !forever_ && Clock::now() >= end_; }

 private:
  bool forever_;
  Clock::time_point end_;
};

bool IsReady(const pollfd& p) { return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0; }

}  // namespace

bool WaitSet::Add(Waitable& handle) {
  if (count_ == kMaxHandles || IndexOf(handle)) return false;
  handles_[count_++] = &handle;
  return true;
}

bool WaitSet::Remove(const Waitable& handle) {
  const auto index = IndexOf(handle);
  if (!index) return false;
  // Removing position 1 of 4 moves 2 and 3 down, so indexes obtained earlier may no longer fit.
  std::copy(handles_.begin() + *index + 1, handles_.begin() + count_, handles_.begin() + *index);
  handles_[--count_] = nullptr;
  return true;
}

std::optional<size_t> WaitSet::IndexOf(const Waitable& handle) const {
  const auto end = handles_.begin() + count_;
  const auto found = std::find(handles_.begin(), end, &handle);
  if (found == end) return std::nullopt;
  return static_cast<size_t>(found - handles_.begin());
}

WaitResult WaitSet::Wait(WaitTimeout timeout) {
  const Deadline deadline(timeout);
  std::array<pollfd, kMaxHandles + 1> fds;
  for (size_t i = 0; i < count_; ++i) fds[i] = {handles_[i]->WaitFd(), POLLIN, 0};
  if (input_) fds[count_] = {input_->WaitFd(), POLLIN, 0};
  const size_t polled = count_ + (input_ ? 1 : 0);

  for (;;) {
    const int ready = ::poll(fds.data(), polled, deadline.RemainingMs());
    if (ready < 0 && errno != EINTR) return {WaitStatus::kFailed};
    if (ready > 0) {
      for (size_t i = 0; i < polled; ++i) {
        // Checked before any claim, so a failed wait does not use up a signal.
        if (fds[i].revents & POLLNVAL) return {WaitStatus::kFailed};
      }
      for (size_t i = 0; i < count_; ++i) {
        if (IsReady(fds[i]) && handles_[i]->ClaimSignal()) return {WaitStatus::kSignalled, i};
      }
      if (input_ && IsReady(fds[count_]) && input_->ClaimSignal()) return {WaitStatus::kInput};
    }
    // Nothing ready, or other waiters took every signal first.
    if (deadline.Passed()) return {WaitStatus::kTimeout};
  }
}

}  // namespace qv
