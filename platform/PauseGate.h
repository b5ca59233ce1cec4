// Pausing of background work without suspending threads: workers stop at the
// gate between tasks and where their bodies poll the cancel flag. A worker
// must never wait at the gate while it holds a lock.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qv {

class PauseGate {
 public:
  void Pause();
  void Resume();
  bool IsPaused() const;

  // Makes waiting workers look at their cancel checks again; call it after
  // raising a cancel flag.
  void WakeWaiters();

  // The worker's stopping point: false as soon as cancelled() answers true,
  // true once the gate is not paused. cancelled() runs under the gate's lock,
  // so it should only read a flag.
  bool WaitWhilePaused(const std::function<bool()>& cancelled);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
};

}  // namespace qv
