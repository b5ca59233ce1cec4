/*
 * Turns mount table changes into calls to the subscribers of matching drive events. A watcher
 * thread, or a caller of TriggerDriveRescan, starts a round of timed checks; each check reads the
 * volumes, compares their mount points with those of the previous check and matches the new ones
 * against the entries. The entries, the last mount points and the state of the round are shared
 * between threads under lock_. Subscribers are called after the lock is released.
 */
#include "service/DriveMonitor.h"

#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/MountMonitor.h"
#include "platform/Text.h"
#include "platform/UpperCase.h"
#include "platform/WaitSet.h"
#include "service/LocalFileTime.h"

namespace qv {
namespace {

// Each delay counts from the check before it, so a round looks about 3, 8, 18 and 48 seconds after
// the change.
constexpr int64_t kCheckDelaySeconds[] = {3, 5, 10, 30};
// Must equal the number of delays above, since it bounds the index into them.
constexpr int kChecksPerRound = 4;
constexpr int64_t kAny = -1;

// Runs a check from the scheduler; does nothing once the monitor has gone.
class Checker final : public TimerSubscriber {
 public:
  explicit Checker(std::weak_ptr<DriveMonitor> monitor) : monitor_(std::move(monitor)) {}
  void OnTimer(int32_t, int64_t) override {
    if (const auto monitor = monitor_.lock()) monitor->Check();
  }

 private:
  // Weak because the monitor owns its checker: a strong pointer back would form a cycle and
  // neither would be freed.
  std::weak_ptr<DriveMonitor> monitor_;
};

}  // namespace

std::shared_ptr<DriveMonitor> DriveMonitor::Make(Timers& timers, VolumeReader read) {
  std::shared_ptr<DriveMonitor> monitor(new DriveMonitor(timers, std::move(read)));
  // The checker needs a weak pointer to the monitor, which exists only once a shared_ptr owns it,
  // so this cannot move into the constructor.
  monitor->checker_ = std::make_shared<Checker>(monitor);
  monitor->lastMask_ = monitor->RemovableMountPoints(monitor->read_());
  return monitor;
}

DriveMonitor::~DriveMonitor() {
  stop_.Set();
  // Joined before the timer is cancelled, because the thread uses this object and may still arm a
  // new check through TriggerDriveRescan.
  if (watcher_.joinable()) watcher_.join();
  if (pendingCheck_ != kNoTimer) timers_.CancelTimer(pendingCheck_);
}

std::set<std::string> DriveMonitor::RemovableMountPoints(
    const std::vector<MountedVolume>& volumes) const {
  std::set<std::string> mask;
  for (const MountedVolume& volume : volumes)
    if (volume.removable && !volume.network) mask.insert(volume.mountPoint);
  return mask;
}

uint32_t DriveMonitor::WatchMountTable() {
  auto table = std::make_shared<MountMonitor>();
  if (const HRESULT opened = table->Open(); opened != S_OK) return Win32CodeOf(opened);
  try {
    // Call this again only if no thread was started: assigning over a joinable std::thread
    // terminates the process.
    watcher_ = std::thread([this, table] {
      WaitSet waits;
      waits.Add(stop_);
      waits.Add(*table);
      for (;;) {
        const WaitResult woken = waits.Wait();
        if (woken.status == WaitStatus::kFailed || &waits.At(woken.index) == &stop_) return;
        if (woken.status == WaitStatus::kSignalled) TriggerDriveRescan();
      }
    });
  } catch (const std::system_error& error) {
    return Win32ErrorFromErrno(error.code().value());
  }
  return 0;
}

void DriveMonitor::TriggerDriveRescan() {
  std::lock_guard hold(lock_);
  // A change during a round drops the waiting check and starts over at the 3 second delay.
  if (pendingCheck_ != kNoTimer) {
    timers_.CancelTimer(pendingCheck_);
    pendingCheck_ = kNoTimer;
  }
  if (entries_.empty()) return;
  checks_ = 0;
  ScheduleCheckLocked();
}

void DriveMonitor::ScheduleCheckLocked() {
  // The caller holds lock_. The old ID is cleared first, since its timer has fired or been
  // cancelled; after the fourth check it stays cleared and the round ends.
  pendingCheck_ = kNoTimer;
  if (checks_ >= kChecksPerRound) return;
  const int64_t due = LocalFileTimeNow() + kCheckDelaySeconds[checks_] * 10000000;
  ++checks_;
  pendingCheck_ = timers_.AddTimer(due, checker_);
}

bool DriveMonitor::Matches(const Entry& entry, const MountedVolume& volume) const {
  // A volume's serial has 32 bits: a wanted one with more never matches.
  const uint32_t serial = static_cast<uint32_t>(volume.serial);
  if (entry.serial != kAny && static_cast<uint64_t>(entry.serial) != serial) return false;
  if (entry.size != kAny && static_cast<uint64_t>(entry.size) != volume.size) return false;
  // No label matches any volume, but an empty one is still compared. AddDriveEvent stored the
  // label in upper case, so case does not matter.
  return !entry.label || *entry.label == UpperCaseText(Utf8ToUtf16(volume.label));
}

void DriveMonitor::Check() {
  const std::vector<MountedVolume> volumes = read_();
  // Holds the subscribers alive for the calls below, even if an entry is removed in between; a
  // call may thus carry an ID already removed.
  std::vector<std::pair<int32_t, std::shared_ptr<DriveSubscriber>>> matched;
  {
    std::lock_guard hold(lock_);
    const std::set<std::string> mask = RemovableMountPoints(volumes);
    if (mask != lastMask_) {
      // In mount point order, as the set keeps them.
      for (const std::string& point : mask) {
        if (lastMask_.contains(point)) continue;
        for (const MountedVolume& volume : volumes) {
          if (volume.mountPoint != point) continue;
          for (const auto& [id, entry] : entries_)
            if (Matches(entry, volume)) matched.emplace_back(id, entry.subscriber);
        }
      }
      // Also drops points that vanished. From {/a, /b} to {/b, /c} only /c is matched, and /a
      // counts as new when a later check finds it again.
      lastMask_ = mask;
    }
    ScheduleCheckLocked();
  }
  // Outside the lock: a subscriber starts a program and may remove events.
  for (const auto& [id, subscriber] : matched) subscriber->OnDriveMatched(id);
}

int32_t DriveMonitor::AddDriveEvent(const std::optional<std::u16string>& label, int64_t size,
                                    int64_t serial, std::shared_ptr<DriveSubscriber> subscriber) {
  std::lock_guard hold(lock_);
  int32_t candidate = lastId_;
  // Searches upward from the last ID given and wraps from INT32_MAX to 0, so a removed ID is not
  // reused until the numbers come round. Returning to lastId_ means none is free.
  do {
    candidate = candidate == INT32_MAX ? 0 : candidate + 1;
    if (candidate == -1) candidate = 0;
    if (!entries_.contains(candidate)) {
      lastId_ = candidate;
      std::optional<std::u16string> upper;
      if (label) upper = UpperCaseText(*label);
      entries_[candidate] = {std::move(upper), size, serial, std::move(subscriber)};
      return candidate;
    }
  } while (candidate != lastId_);
  return -1;
}

void DriveMonitor::RemoveDriveEvent(int32_t entryId) {
  std::lock_guard hold(lock_);
  entries_.erase(entryId);
}

}  // namespace qv
