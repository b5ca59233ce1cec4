// Every timed action of the service on one thread and one wall-clock timer:
// the runs of timer events, the delayed runs of file events and the drive
// monitor's repeated checks. Only the earliest due time is armed; entries
// that fall due together are fired in the order they were added.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/Event.h"
#include "platform/WaitableTimer.h"

namespace qv {

class TimerSubscriber {
 public:
  virtual ~TimerSubscriber() = default;
  // `localDue` is the local file time the timer was added for: the moment
  // that fired, which a fresh read of the clock just after the wake-up may
  // not yet show.
  virtual void OnTimer(int32_t timerId, int64_t localDue) = 0;
};

inline constexpr int32_t kNoTimer = -1;
inline constexpr uint32_t kTimerNotFound = 1;

// What the firing objects and the drive monitor arm their timers with.
class Timers {
 public:
  virtual ~Timers() = default;
  // The due time is a local file time; one in the past fires at once.
  // kNoTimer when every ID is in use.
  virtual int32_t AddTimer(int64_t localDue, std::shared_ptr<TimerSubscriber> subscriber) = 0;
  // 0, or kTimerNotFound.
  virtual uint32_t CancelTimer(int32_t timerId) = 0;
};

class TimerScheduler final : public Timers {
 public:
  // 0, or the Win32 code of what the system refused.
  static uint32_t Start(std::unique_ptr<TimerScheduler>& scheduler);
  // Ends the thread and releases every subscriber.
  ~TimerScheduler() override;

  int32_t AddTimer(int64_t localDue, std::shared_ptr<TimerSubscriber> subscriber) override;
  uint32_t CancelTimer(int32_t timerId) override;

 private:
  struct Entry {
    int32_t id;
    int64_t localDue;
    std::shared_ptr<TimerSubscriber> subscriber;
  };
  using Entries = std::multimap<uint64_t, Entry>;  // by UTC due time

  TimerScheduler() = default;
  void Run();
  void Fire();
  // The next ID after the last one given that is free; kNoTimer when none.
  int32_t NewId();

  std::mutex lock_;
  Entries entries_;
  std::unordered_map<int32_t, uint64_t> dueTimes_;
  int32_t lastId_ = -1;
  uint64_t armed_ = 0;  // 0: nothing armed
  // The thread alone sets the timer; callers that change the earliest due
  // time wake it to arm again.
  WaitableTimer timer_;
  Event rearm_{EventReset::kAuto};
  Event stop_{EventReset::kAuto};
  std::thread thread_;
};

}  // namespace qv
