// Time that passes only when the code under test waits, for the service
// words that wait for the service manager.
#pragma once

#include <atomic>
#include <chrono>

#include "service/ServiceControl.h"

namespace qv::test {

class FakeControlClock final : public ControlClock {
 public:
  std::chrono::milliseconds Now() override { return now_.load(); }
  void Sleep(std::chrono::milliseconds duration) override {
    now_ = now_.load() + duration;
    slept_ = slept_.load() + duration;
  }
  std::chrono::milliseconds Slept() const { return slept_.load(); }

 private:
  std::atomic<std::chrono::milliseconds> now_{std::chrono::hours(1)};
  std::atomic<std::chrono::milliseconds> slept_{};
};

}  // namespace qv::test
