#include "service/EventFiring.h"

#include <algorithm>
#include <vector>

#include "platform/Text.h"
#include "service/EventFiles.h"
#include "service/EventManager.h"

namespace qv {

void DriveEventFiring::Register(const DriveEvent& event) {
  if (!drives_) return;
  std::lock_guard hold(lock_);
  const int32_t entry =
      drives_->AddDriveEvent(event.Label(), event.Size(), event.Serial(), shared_from_this());
  if (entry != -1) entries_[entry] = event.Id();
}

void DriveEventFiring::Unregister(int16_t eventId) {
  std::lock_guard hold(lock_);
  // The pair goes with the event, so nothing can fire for it any more.
  std::erase_if(entries_, [&](const auto& entry) {
    if (entry.second != eventId) return false;
    drives_->RemoveDriveEvent(entry.first);
    return true;
  });
}

void DriveEventFiring::OnDriveMatched(int32_t entryId) {
  int16_t eventId = 0;
  {
    std::lock_guard hold(lock_);
    const auto entry = entries_.find(entryId);
    if (entry == entries_.end()) return;
    eventId = entry->second;
  }
  const auto manager = manager_.lock();
  if (!manager) return;
  if (const auto event = manager->FindEvent(eventId)) manager->StartSynchronizer(*event);
}

void TimerEventFiring::Register(const std::shared_ptr<TimerEvent>& event) {
  const auto manager = manager_.lock();
  if (!manager || !timers_) return;
  int64_t due = 0;
  {
    std::lock_guard hold(manager->ScheduleLock());
    // A failed save is not reported: the run goes on with the times in memory.
    if (event->IsMissed() && event->ComputeNextRun()) SaveEventFile(*event);
    due = event->GetSchedule().next;
  }
  // A schedule that never falls due arms nothing.
  if (due == 0) return;
  std::lock_guard hold(lock_);
  const int32_t timer = timers_->AddTimer(due, shared_from_this());
  if (timer != kNoTimer) entries_[timer] = event->Id();
}

void TimerEventFiring::Unregister(int16_t eventId) {
  std::lock_guard hold(lock_);
  std::erase_if(entries_, [&](const auto& entry) {
    if (entry.second != eventId) return false;
    timers_->CancelTimer(entry.first);
    return true;
  });
}

void TimerEventFiring::OnTimer(int32_t timerId, int64_t localDue) {
  int16_t eventId = 0;
  {
    std::lock_guard hold(lock_);
    const auto entry = entries_.find(timerId);
    if (entry == entries_.end()) return;
    eventId = entry->second;
    entries_.erase(entry);
  }
  const auto manager = manager_.lock();
  if (!manager) return;
  const auto event = std::dynamic_pointer_cast<TimerEvent>(manager->FindEvent(eventId));
  if (!event) return;
  manager->StartSynchronizer(*event);
  bool computed = false;
  {
    std::lock_guard hold(manager->ScheduleLock());
    computed = event->ComputeNextRunAfter(localDue);
    // A failed save is not reported: the run goes on with the times in memory.
    if (computed) SaveEventFile(*event);
  }
  // Not when a request deleted the event meanwhile.
  if (computed && manager->FindEvent(eventId) == event) Register(event);
}

int32_t FileEventFiring::ArmLocked(int64_t localDue) {
  if (localDue == 0 || !timers_) return kNoTimer;
  return timers_->AddTimer(localDue, shared_from_this());
}

void FileEventFiring::Register(const std::shared_ptr<FileEvent>& event) {
  const auto manager = manager_.lock();
  if (!manager || !folders_) return;
  std::lock_guard hold(lock_);
  const int32_t watch =
      folders_->AddWatch(Utf16ToUtf8(event->Path()), event->User(), shared_from_this());
  if (watch == -1) return;
  int64_t due = 0;
  {
    std::lock_guard schedules(manager->ScheduleLock());
    // In memory only: the file keeps its times until the event is next saved.
    if (event->HasPendingRunAhead()) event->ClearPendingRun();
    due = event->GetSchedule().next;
  }
  watches_[watch] = {event->Id(), ArmLocked(due)};
}

void FileEventFiring::Unregister(int16_t eventId) {
  std::vector<int32_t> removed;
  {
    std::lock_guard hold(lock_);
    std::erase_if(watches_, [&](const auto& entry) {
      if (entry.second.eventId != eventId) return false;
      if (entry.second.timer != kNoTimer) timers_->CancelTimer(entry.second.timer);
      removed.push_back(entry.first);
      return true;
    });
  }
  // Outside the lock: removing waits for a notice under way, and the notice
  // takes the lock. A notice meanwhile finds its entry gone and does nothing.
  for (const int32_t watch : removed) folders_->RemoveWatch(watch);
}

void FileEventFiring::OnFolderChanged(int32_t watchId) {
  const auto manager = manager_.lock();
  if (!manager) return;
  std::lock_guard hold(lock_);
  const auto watch = watches_.find(watchId);
  if (watch == watches_.end()) return;
  const auto event = std::dynamic_pointer_cast<FileEvent>(manager->FindEvent(watch->second.eventId));
  if (!event) return;
  int64_t due = 0;
  {
    std::lock_guard schedules(manager->ScheduleLock());
    if (event->ScheduleRunAfterChange()) due = event->GetSchedule().next;
    SaveEventFile(*event);
  }
  // Each change moves the run on, so the jobs run once, after the last one.
  if (watch->second.timer != kNoTimer) timers_->CancelTimer(watch->second.timer);
  watch->second.timer = ArmLocked(due);
}

void FileEventFiring::OnTimer(int32_t timerId, int64_t) {
  const auto manager = manager_.lock();
  if (!manager) return;
  std::shared_ptr<ServiceEvent> event;
  {
    std::lock_guard hold(lock_);
    const auto watch = std::find_if(watches_.begin(), watches_.end(),
                                    [&](const auto& entry) { return entry.second.timer == timerId; });
    if (watch == watches_.end()) return;
    watch->second.timer = kNoTimer;
    const auto file = std::dynamic_pointer_cast<FileEvent>(manager->FindEvent(watch->second.eventId));
    if (!file) return;
    std::lock_guard schedules(manager->ScheduleLock());
    file->ClearPendingRun();
    SaveEventFile(*file);
    event = file;
  }
  manager->StartSynchronizer(*event);
}

}  // namespace qv
