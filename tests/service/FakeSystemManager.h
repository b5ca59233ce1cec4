// The machine's service manager as the service words meet it on a private
// bus: one unit, whose state follows a script on the clock the test moves,
// and a record of every call.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "service/ServiceControl.h"

struct sd_bus;

namespace qv::test {

// Time that passes only when the code under test waits.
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

class FakeSystemManager {
 public:
  using Ms = std::chrono::milliseconds;
  // The unit is in `state` from `after` past the call that began the script on.
  struct Step {
    std::string state;
    Ms after{0};
    bool jobQueued = false;
  };

  // Serves on the bus at `address` as "org.freedesktop.systemd1".
  FakeSystemManager(const std::string& address, ControlClock& clock);
  ~FakeSystemManager();
  FakeSystemManager(const FakeSystemManager&) = delete;
  FakeSystemManager& operator=(const FakeSystemManager&) = delete;
  bool IsServing() const { return serving_; }

  // The unit as the manager has it now; an unknown one is "not-found".
  void SetUnit(bool known, const std::vector<Step>& now);
  // What StartUnit and StopUnit begin.
  void OnStart(const std::vector<Step>& script);
  void OnStop(const std::vector<Step>& script);
  // These methods fail with "access denied" from now on, the others answer.
  void Fail(std::set<std::string> methods);

  // Every method called, with its unit where it names one: "StartUnit
  // DrevlanBrindlevane.service", "Reload".
  std::vector<std::string> Calls();

 private:
  struct Handlers;
  Step StateNow();

  ControlClock& clock_;
  sd_bus* bus_ = nullptr;
  bool serving_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex lock_;
  bool known_ = true;
  std::vector<Step> script_;
  Ms scriptStart_{0};
  std::vector<Step> onStart_, onStop_;
  std::set<std::string> failing_;
  std::vector<std::string> calls_;
};

}  // namespace qv::test
