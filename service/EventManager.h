// Every event of every user in one set by ID, kept in step with the event
// files, each connected to the monitor that fires it. When one fires, its
// jobs are started as its user and a schedule's next run is saved and armed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service/EventMonitors.h"
#include "service/ServiceEvent.h"
#include "service/TimerScheduler.h"

namespace qv {

class DriveEventFiring;
class TimerEventFiring;
class FileEventFiring;

// A monitor left null fires nothing of its kind; the starter must be given.
struct EventMonitors {
  Timers* timers = nullptr;
  DriveEvents* drives = nullptr;
  FolderWatches* folders = nullptr;
  SynchronizerStarter* starter = nullptr;
};

inline constexpr uint32_t kEventUnknownKind = 1;
inline constexpr uint32_t kEventNotFound = 2;
inline constexpr uint32_t kEventMissing = 5;
inline constexpr uint32_t kEventIdInUse = 6;
inline constexpr uint32_t kEventNoFreeId = 9;

class EventManager : public std::enable_shared_from_this<EventManager> {
 public:
  // Loads the event files and registers every event; 0 or the load's error.
  // The monitors must outlive the manager or end their threads first.
  static uint32_t Start(const EventMonitors& monitors, std::shared_ptr<EventManager>& manager);
  explicit EventManager(const EventMonitors& monitors) : monitors_(monitors) {}
  ~EventManager();

  // 0, kEventMissing or kEventIdInUse.
  uint32_t InsertEvent(std::shared_ptr<ServiceEvent> event);
  std::shared_ptr<ServiceEvent> FindEvent(int16_t id);
  // A new event of `user` from a request's record, prepared, in the set and
  // saved; a failed save takes it out of the set again. The caller registers it.
  uint32_t AddEvent(const std::string& user, const uint8_t* record, size_t size, uint16_t kind,
                    std::shared_ptr<ServiceEvent>& event);
  void RegisterEvent(const std::shared_ptr<ServiceEvent>& event);
  // 0, kEventUnknownKind or kEventNotFound; the event's file goes too.
  uint32_t DeleteEventById(int16_t id);
  std::vector<int16_t> CollectUserEventIds(const std::string& user);
  void DeleteUserEvents(const std::string& user);
  // The event's record as it stands, its schedule read under the set's lock;
  // 0 when it does not fit.
  size_t WriteEventRecord(const ServiceEvent& event, uint8_t* buffer, size_t capacity);

  // For the firing objects: guards every event's last and next run.
  std::mutex& ScheduleLock() { return lock_; }
  void StartSynchronizer(const ServiceEvent& event) {
    monitors_.starter->StartSynchronizerForEvent(event);
  }

 private:
  // The first ID after the largest seen that is free, as unsigned numbers
  // up to 65535; 0 when none is.
  int16_t NewId() const;
  uint32_t InsertLocked(std::shared_ptr<ServiceEvent> event);

  const EventMonitors monitors_;
  std::mutex lock_;
  std::map<int16_t, std::shared_ptr<ServiceEvent>> events_;
  int16_t largestId_ = 0;
  std::shared_ptr<DriveEventFiring> driveFiring_;
  std::shared_ptr<TimerEventFiring> timerFiring_;
  std::shared_ptr<FileEventFiring> fileFiring_;
};

}  // namespace qv
