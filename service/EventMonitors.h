// What the event manager connects events to, besides the timer scheduler:
// the drive monitor, the folder watcher and the start of the application.
// Monitors call their subscribers without holding their own locks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class ServiceEvent;

class DriveSubscriber {
 public:
  virtual ~DriveSubscriber() = default;
  virtual void OnDriveMatched(int32_t entryId) = 0;
};

class DriveEvents {
 public:
  virtual ~DriveEvents() = default;
  // An absent label, or a size or serial of all bits set, matches any drive.
  // The entry ID, or -1 when drives cannot be watched or no ID is free.
  virtual int32_t AddDriveEvent(const std::optional<std::u16string>& label, int64_t size,
                                int64_t serial, std::shared_ptr<DriveSubscriber> subscriber) = 0;
  virtual void RemoveDriveEvent(int32_t entryId) = 0;
};

class FolderSubscriber {
 public:
  virtual ~FolderSubscriber() = default;
  virtual void OnFolderChanged(int32_t watchId) = 0;
};

class FolderWatches {
 public:
  virtual ~FolderWatches() = default;
  // The watch ID, or -1: no free handle, or a folder `user` (a decimal uid)
  // cannot list.
  virtual int32_t AddWatch(const std::string& path, const std::string& user,
                           std::shared_ptr<FolderSubscriber> subscriber) = 0;
  // Once it returns, the watch's subscriber is not told again: a notice
  // under way is waited for, so the caller holds no lock a notice takes.
  virtual bool RemoveWatch(int32_t watchId) = 0;
};

class SynchronizerStarter {
 public:
  virtual ~SynchronizerStarter() = default;
  // Runs the event's jobs as its user; on the thread that fired the event.
  virtual void StartSynchronizerForEvent(const ServiceEvent& event) = 0;
};

}  // namespace qv
