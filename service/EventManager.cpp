/*
 * Holds the service's events by ID and keeps three places in step: the map in memory, the event
 * files, and the monitors reached through the firing objects. Start loads the files, fills the map
 * and then arms each event. Later, AddEvent creates and saves an event without arming it, which
 * RegisterEvent does as a separate step. Deletion disarms first, then removes the event from the
 * map and the disk. The map is guarded by lock_.
 */
#include "service/EventManager.h"

#include "service/EventFiles.h"
#include "service/EventFiring.h"

namespace qv {

uint32_t EventManager::Start(const EventMonitors& monitors,
                             std::shared_ptr<EventManager>& manager) {
  auto made = std::make_shared<EventManager>(monitors);
  std::vector<std::unique_ptr<ServiceEvent>> loaded;
  if (const uint32_t result = EnumerateEventFiles(loaded)) return result;
  std::vector<std::shared_ptr<ServiceEvent>> events;
  for (auto& event : loaded) {
    std::shared_ptr<ServiceEvent> shared = std::move(event);
    // Files of two users may carry the same ID. The first one inserted is kept; the other is
    // neither held nor armed.
    if (made->InsertEvent(shared) == 0) events.push_back(std::move(shared));
  }
  // The firing objects take weak pointers to the manager, so it must already be owned by a
  // shared_ptr. They are made before the loop below because RegisterEvent uses them.
  made->driveFiring_ = std::make_shared<DriveEventFiring>(made, monitors.drives);
  made->timerFiring_ = std::make_shared<TimerEventFiring>(made, monitors.timers);
  made->fileFiring_ = std::make_shared<FileEventFiring>(made, monitors.timers, monitors.folders);
  for (const auto& event : events) made->RegisterEvent(event);
  manager = std::move(made);
  return 0;
}

EventManager::~EventManager() = default;

uint32_t EventManager::InsertEvent(std::shared_ptr<ServiceEvent> event) {
  std::lock_guard hold(lock_);
  return InsertLocked(std::move(event));
}

// For callers that already hold lock_, as AddEvent does. An event already under the ID is left in
// place.
uint32_t EventManager::InsertLocked(std::shared_ptr<ServiceEvent> event) {
  if (!event) return kEventMissing;
  const int16_t id = event->Id();
  if (!events_.emplace(id, std::move(event)).second) return kEventIdInUse;
  largestId_ = std::max(largestId_, id);
  return 0;
}

std::shared_ptr<ServiceEvent> EventManager::FindEvent(int16_t id) {
  std::lock_guard hold(lock_);
  const auto found = events_.find(id);
  // The shared pointer keeps the event usable after the lock is released, even if it is deleted
  // meanwhile.
  return found == events_.end() ? nullptr : found->second;
}

int16_t EventManager::NewId() const {
  // IDs above 32767 do not raise the largest seen, so freed ones are given again.
  for (uint32_t candidate = static_cast<uint16_t>(largestId_) + 1u; candidate <= 0xFFFF;
       ++candidate) {
    // Candidates above 32767 become negative: 32768 is stored as -32768 and 65535 as -1. ID 0 is
    // never tried, so it can mean that none is free.
    const auto id = static_cast<int16_t>(candidate);
    if (!events_.contains(id)) return id;
  }
  return 0;
}

uint32_t EventManager::AddEvent(const std::string& user, const uint8_t* record, size_t size,
                                uint16_t kind, std::shared_ptr<ServiceEvent>& event) {
  // Held to the end, so the ID found by NewId is still free when the event is inserted.
  std::lock_guard hold(lock_);
  const int16_t id = NewId();
  if (id == 0) return kEventNoFreeId;
  std::unique_ptr<ServiceEvent> made;
  if (const uint32_t result = MakeEventFromRecord(id, user, record, size, kind, made))
    return result;
  // Done before saving, so that what it sets in the event reaches the file.
  if (auto* timer = dynamic_cast<TimerEvent*>(made.get())) timer->Prepare();
  std::shared_ptr<ServiceEvent> shared = std::move(made);
  if (const uint32_t result = InsertLocked(shared)) return result;
  // An event without its file would be lost at the next start and could not
  // be told from a registered one: it does not stay.
  if (const uint32_t result = SaveEventFile(*shared)) {
    events_.erase(id);
    return result;
  }
  event = std::move(shared);
  return 0;
}

void EventManager::RegisterEvent(const std::shared_ptr<ServiceEvent>& event) {
  switch (event->GetKind()) {
    case kDriveEvent:
      driveFiring_->Register(static_cast<const DriveEvent&>(*event));
      break;
    case kTimerEvent:
      timerFiring_->Register(std::static_pointer_cast<TimerEvent>(event));
      break;
    case kFileEvent:
      fileFiring_->Register(std::static_pointer_cast<FileEvent>(event));
      break;
    default:
      break;
  }
}

uint32_t EventManager::DeleteEventById(int16_t id) {
  const auto event = FindEvent(id);
  if (!event) return kEventNotFound;
  // lock_ must not be held here: the file firing object takes its own lock and then calls
  // FindEvent, so the opposite order could deadlock.
  switch (event->GetKind()) {
    case kDriveEvent:
      driveFiring_->Unregister(id);
      break;
    case kTimerEvent:
      timerFiring_->Unregister(id);
      break;
    case kFileEvent:
      fileFiring_->Unregister(id);
      break;
    default:
      return kEventUnknownKind;
  }
  {
    std::lock_guard hold(lock_);
    events_.erase(id);
  }
  // The local shared pointer still owns the event, whose ID and user give the path.
  DeleteEventFile(*event);
  return 0;
}

std::vector<int16_t> EventManager::CollectUserEventIds(const std::string& user) {
  std::lock_guard hold(lock_);
  std::vector<int16_t> ids;
  for (const auto& [id, event] : events_)
    if (event->User() == user) ids.push_back(id);
  return ids;
}

void EventManager::DeleteUserEvents(const std::string& user) {
  // Works on a copy of the IDs, since DeleteEventById takes lock_ itself and erases from the map.
  for (const int16_t id : CollectUserEventIds(user)) DeleteEventById(id);
}

size_t EventManager::WriteEventRecord(const ServiceEvent& event, uint8_t* buffer,
                                      size_t capacity) {
  std::lock_guard hold(lock_);
  return event.WriteRecord(buffer, capacity);
}

}  // namespace qv
