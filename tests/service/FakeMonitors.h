// Stand-ins for the monitors and the starter the event manager connects
// events to: they record what was armed, watched and started, and fire on
// the test's word.
#pragma once

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/EventMonitors.h"
#include "service/ServiceEvent.h"
#include "service/TimerScheduler.h"

namespace qv::test {

class FakeTimers final : public Timers {
 public:
  struct Timer {
    int64_t due;
    std::shared_ptr<TimerSubscriber> subscriber;
  };
  // IDs count up from 0 and are not handed out again, so an old ID cannot hit a newer timer.
  int32_t AddTimer(int64_t localDue, std::shared_ptr<TimerSubscriber> subscriber) override {
    timers[next] = {localDue, std::move(subscriber)};
    return next++;
  }
  uint32_t CancelTimer(int32_t timerId) override {
    // erase returns how many entries went, so a second cancel, or one after Fire, gives
    // kTimerNotFound.
    return timers.erase(timerId) ? 0 : kTimerNotFound;
  }
  void Fire(int32_t timerId) {
    // The copy keeps the subscriber alive, and the entry is gone before the call, so OnTimer may
    // add or cancel timers without upsetting this method.
    const Timer fired = timers.at(timerId);
    timers.erase(timerId);
    fired.subscriber->OnTimer(timerId, fired.due);
  }

  std::map<int32_t, Timer> timers;
  int32_t next = 0;
};

class FakeFolders final : public FolderWatches {
 public:
  struct Watch {
    std::string path;
    std::string user;
    std::shared_ptr<FolderSubscriber> subscriber;
  };
  int32_t AddWatch(const std::string& path, const std::string& user,
                   std::shared_ptr<FolderSubscriber> subscriber) override {
    watches[next] = {path, user, std::move(subscriber)};
    return next++;
  }
  bool RemoveWatch(int32_t watchId) override {
    const auto watch = watches.find(watchId);
    if (watch == watches.end()) return false;
    const auto subscriber = watch->second.subscriber;
    watches.erase(watch);
    // Plays a notice that arrives during the removal. If the caller holds a lock that
    // OnFolderChanged also needs, the notice cannot end and the wait below runs out after ten
    // seconds.
    if (noticeAsTheWatchGoes) {
      // The real watcher waits here for a notice under way on its thread.
      notices.push_back(std::async(std::launch::async,
                                   [subscriber, watchId] { subscriber->OnFolderChanged(watchId); }));
      // The future stays in the member list because the destructor of a future from std::async
      // blocks until its task ends. A local one would hang here in the very case that noticesEnded
      // is meant to report.
      noticesEnded &= notices.back().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
    return true;
  }
  void Change(int32_t watchId) { watches.at(watchId).subscriber->OnFolderChanged(watchId); }

  std::map<int32_t, Watch> watches;
  int32_t next = 0;
  bool noticeAsTheWatchGoes = false;
  bool noticesEnded = true;  // false once a removal waited for a notice in vain
  std::vector<std::future<void>> notices;
};

class FakeDrives final : public DriveEvents {
 public:
  // The label and the two numbers are ignored; only the subscriber is kept, for the test to call
  // through entries.
  int32_t AddDriveEvent(const std::optional<std::u16string>&, int64_t, int64_t,
                        std::shared_ptr<DriveSubscriber> subscriber) override {
    entries[next] = std::move(subscriber);
    return next++;
  }
  void RemoveDriveEvent(int32_t entryId) override { entries.erase(entryId); }

  std::map<int32_t, std::shared_ptr<DriveSubscriber>> entries;
  int32_t next = 0;
};

class Starts final : public SynchronizerStarter {
 public:
  void StartSynchronizerForEvent(const ServiceEvent& event) override { ids.push_back(event.Id()); }
  std::vector<int16_t> ids;
};

}  // namespace qv::test
