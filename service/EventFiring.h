// The objects the monitors call when an event is due, one per kind. Each maps
// its monitor's IDs to event IDs under its own lock, which may be held while
// calling into a monitor; they reach the manager weakly, so a late call from
// a monitor after the manager has gone does nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "service/EventMonitors.h"
#include "service/ServiceEvent.h"
#include "service/TimerScheduler.h"

namespace qv {

class EventManager;

class DriveEventFiring final : public DriveSubscriber,
                               public std::enable_shared_from_this<DriveEventFiring> {
 public:
  DriveEventFiring(std::weak_ptr<EventManager> manager, DriveEvents* drives)
      : manager_(std::move(manager)), drives_(drives) {}
  void Register(const DriveEvent& event);
  void Unregister(int16_t eventId);
  void OnDriveMatched(int32_t entryId) override;

 private:
  const std::weak_ptr<EventManager> manager_;
  DriveEvents* const drives_;
  std::mutex lock_;
  std::map<int32_t, int16_t> entries_;  // drive monitor entry → event
};

class TimerEventFiring final : public TimerSubscriber,
                               public std::enable_shared_from_this<TimerEventFiring> {
 public:
  TimerEventFiring(std::weak_ptr<EventManager> manager, Timers* timers)
      : manager_(std::move(manager)), timers_(timers) {}
  // A run missed while the service was down is not made up: the next is
  // armed, and saved, so that the file and the listing show the armed time.
  void Register(const std::shared_ptr<TimerEvent>& event);
  void Unregister(int16_t eventId);
  void OnTimer(int32_t timerId, int64_t localDue) override;

 private:
  const std::weak_ptr<EventManager> manager_;
  Timers* const timers_;
  std::mutex lock_;
  std::map<int32_t, int16_t> entries_;  // timer → event
};

// Folder changes schedule a run a period after the last change; that
// delayed run comes back through the timer scheduler.
class FileEventFiring final : public FolderSubscriber,
                              public TimerSubscriber,
                              public std::enable_shared_from_this<FileEventFiring> {
 public:
  FileEventFiring(std::weak_ptr<EventManager> manager, Timers* timers, FolderWatches* folders)
      : manager_(std::move(manager)), timers_(timers), folders_(folders) {}
  // A pending run already overdue is armed at its past time, so it runs at once.
  void Register(const std::shared_ptr<FileEvent>& event);
  void Unregister(int16_t eventId);
  void OnFolderChanged(int32_t watchId) override;
  void OnTimer(int32_t timerId, int64_t localDue) override;

 private:
  struct Watch {
    int16_t eventId;
    int32_t timer;  // the delayed run, or kNoTimer
  };
  int32_t ArmLocked(int64_t localDue);

  const std::weak_ptr<EventManager> manager_;
  Timers* const timers_;
  FolderWatches* const folders_;
  std::mutex lock_;
  std::map<int32_t, Watch> watches_;  // folder watch → event
};

}  // namespace qv
