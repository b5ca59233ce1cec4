// A service manager as the code meets it on a private bus, the machine's or
// a user's: one unit, whose state follows a script on the clock the test
// moves, and a record of every call.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;

namespace qv::test {

class FakeSystemManager {
 public:
  using Ms = std::chrono::milliseconds;
  // The unit is in `state` from `after` past the call that began the script on.
  struct Step {
    std::string state;
    Ms after{0};
    bool jobQueued = false;
  };

  // Serves on the bus at `address` as "org.freedesktop.systemd1"; the
  // scripts run on the time `now` tells.
  FakeSystemManager(const std::string& address, std::function<Ms()> now = SteadyNow);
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
  static Ms SteadyNow();
  Step StateNow();

  const std::function<Ms()> now_;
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
