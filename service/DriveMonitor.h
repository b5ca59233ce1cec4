// Notices removable volumes that appear and fires the drive events their
// label, size and serial match. A change of the mount table starts a round
// of checks 3, 5, 10 and 30 seconds apart, since a new volume takes a while
// to be mounted; only mount points that appeared since the previous check
// are looked at.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/MountedVolumes.h"
#include "service/EventMonitors.h"
#include "service/TimerScheduler.h"

namespace qv {

using VolumeReader = std::function<std::vector<MountedVolume>()>;

class DriveMonitor final : public DriveEvents, public std::enable_shared_from_this<DriveMonitor> {
 public:
  // Takes the removable volumes present now: they never fire.
  static std::shared_ptr<DriveMonitor> Make(Timers& timers,
                                            VolumeReader read = [] { return ReadMountedVolumes(); });
  ~DriveMonitor() override;

  // Starts a thread that calls TriggerDriveRescan on every change of the
  // mount table; 0, or the Win32 code of what the system refused.
  uint32_t WatchMountTable();
  // A device came or went: a new round of checks, when any drive event exists.
  void TriggerDriveRescan();

  int32_t AddDriveEvent(const std::optional<std::u16string>& label, int64_t size, int64_t serial,
                        std::shared_ptr<DriveSubscriber> subscriber) override;
  void RemoveDriveEvent(int32_t entryId) override;

  // One check, as its timer runs it.
  void Check();

 private:
  struct Entry {
    std::optional<std::u16string> label;  // upper case
    int64_t size;
    int64_t serial;
    std::shared_ptr<DriveSubscriber> subscriber;
  };

  DriveMonitor(Timers& timers, VolumeReader read) : timers_(timers), read_(std::move(read)) {}
  std::set<std::string> RemovableMountPoints(const std::vector<MountedVolume>& volumes) const;
  void ScheduleCheckLocked();
  bool Matches(const Entry& entry, const MountedVolume& volume) const;
  void WatchLoop();

  Timers& timers_;
  const VolumeReader read_;
  std::mutex lock_;
  std::set<std::string> lastMask_;
  std::map<int32_t, Entry> entries_;
  int32_t lastId_ = -1;
  int checks_ = 4;  // checks of the round done; 4: no round
  int32_t pendingCheck_ = kNoTimer;
  std::shared_ptr<TimerSubscriber> checker_;
  Event stop_{EventReset::kAuto};
  std::thread watcher_;
};

}  // namespace qv
