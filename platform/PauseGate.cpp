#include "platform/PauseGate.h"

namespace qv {

void PauseGate::Pause() {
  const std::lock_guard lock(mutex_);
  paused_ = true;
}

void PauseGate::Resume() {
  {
    const std::lock_guard lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

bool PauseGate::IsPaused() const {
  const std::lock_guard lock(mutex_);
  return paused_;
}

void PauseGate::WakeWaiters() {
  // Taking the lock orders this after a waiter's check of its cancel flag.
  { const std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

bool PauseGate::WaitWhilePaused(const std::function<bool()>& cancelled) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (cancelled()) return false;
    if (!paused_) return true;
    changed_.wait(lock);
  }
}

}  // namespace qv
