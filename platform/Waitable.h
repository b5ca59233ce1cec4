// Something a thread or the message loop can wait on: an object whose file
// descriptor polls readable while it is signalled.
#pragma once

#include <chrono>

namespace qv {

using WaitTimeout = std::chrono::milliseconds;
inline constexpr WaitTimeout kWaitForever{-1};

class Waitable {
 public:
  Waitable() = default;
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable() = default;

  virtual int WaitFd() const = 0;

  // Called once the descriptor polled ready. An auto-reset object takes its
  // signal here and answers false when another waiter took it first; a
  // manual-reset object stays signalled.
  virtual bool ClaimSignal() = 0;

  // Waits until the object is signalled and claims the signal; false when the
  // time ran out or the wait failed.
  bool Wait(WaitTimeout timeout = kWaitForever);
};

}  // namespace qv
