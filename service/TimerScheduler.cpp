/*
 * Keeps timers ordered by UTC due time and fires them from a single thread. AddTimer and
 * CancelTimer change the entries under the lock and set rearm_ when the earliest one changes; Run
 * then arms the timer anew, and Fire hands what came due to its subscribers. dueTimes_ leads from
 * an ID back to its key in entries_, so the two must change together under the lock.
 */
#include "service/TimerScheduler.h"

#include <system_error>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/FileTime.h"
#include "platform/WaitSet.h"
#include "service/LocalFileTime.h"

namespace qv {

uint32_t TimerScheduler::Start(std::unique_ptr<TimerScheduler>& scheduler) {
  try {
    std::unique_ptr<TimerScheduler> made(new TimerScheduler);
    // The raw pointer stays good: moving the unique_ptr does not move the object, and its
    // destructor joins the thread.
    made->thread_ = std::thread([raw = made.get()] { raw->Run(); });
    scheduler = std::move(made);
    return 0;
  } catch (const std::system_error& error) {
    return Win32ErrorFromErrno(error.code().value());
  } catch (const std::bad_alloc&) {
    return 8;
  }
}

TimerScheduler::~TimerScheduler() {
  stop_.Set();
  // Not joinable when Start failed to create the thread.
  if (thread_.joinable()) thread_.join();
  timer_.Cancel();
}

// Needs lock_ held. Counting on from the last ID, and from INT32_MAX to 0, keeps a freed ID from
// being reused straight away; the last ID itself is tried at the end of the round.
int32_t TimerScheduler::NewId() {
  int32_t candidate = lastId_;
  do {
    candidate = candidate == INT32_MAX ? 0 : candidate + 1;
    if (candidate == kNoTimer) candidate = 0;
    if (!dueTimes_.contains(candidate)) return lastId_ = candidate;
  } while (candidate != lastId_);
  return kNoTimer;
}

int32_t TimerScheduler::AddTimer(int64_t localDue, std::shared_ptr<TimerSubscriber> subscriber) {
  const uint64_t due = SystemFileTimeOfLocal(localDue);
  std::lock_guard hold(lock_);
  const int32_t id = NewId();
  if (id == kNoTimer) return kNoTimer;
  // An equal time needs no wake: with 100 armed, another 100 fires along with it, but 90 must be
  // armed first.
  const bool earlier = entries_.empty() || due < entries_.begin()->first;
  entries_.emplace(due, Entry{id, localDue, std::move(subscriber)});
  dueTimes_.emplace(id, due);
  if (earlier) rearm_.Set();
  return id;
}

uint32_t TimerScheduler::CancelTimer(int32_t timerId) {
  // Destroying a subscriber under the lock would deadlock if its destructor called the scheduler.
  std::shared_ptr<TimerSubscriber> released;  // dropped after the lock
  std::lock_guard hold(lock_);
  const auto due = dueTimes_.find(timerId);
  if (due == dueTimes_.end()) return kTimerNotFound;
  auto [first, last] = entries_.equal_range(due->second);
  for (auto entry = first; entry != last; ++entry) {
    if (entry->second.id != timerId) continue;
    if (entry == entries_.begin()) rearm_.Set();
    released = std::move(entry->second.subscriber);
    entries_.erase(entry);
    break;
  }
  dueTimes_.erase(due);
  return 0;
}

void TimerScheduler::Run() {
  WaitSet waits;
  waits.Add(stop_);
  waits.Add(rearm_);
  waits.Add(timer_);
  for (;;) {
    {
      std::lock_guard hold(lock_);
      const uint64_t earliest = entries_.empty() ? 0 : entries_.begin()->first;
      if (earliest != armed_) {
        if (earliest == 0 || !timer_.SetAbsolute(earliest)) {
          timer_.Cancel();
          armed_ = 0;
        } else {
          armed_ = earliest;
        }
      }
    }
    const WaitResult woken = waits.Wait();
    if (woken.status == WaitStatus::kFailed) return;
    if (woken.status != WaitStatus::kSignalled) continue;
    if (&waits.At(woken.index) == &stop_) return;
    if (&waits.At(woken.index) == &timer_) Fire();
  }
}

void TimerScheduler::Fire() {
  std::vector<Entry> taken;
  {
    std::lock_guard hold(lock_);
    // A change of the wall clock wakes the timer too: then nothing is due
    // yet and the loop arms the same time again.
    if (armed_ == 0 || armed_ > CurrentFileTime()) {
      armed_ = 0;
      return;
    }
    // The bound is the armed time, not the clock: with 100 armed and entries at 100, 100 and 105,
    // a wake-up at 110 takes two, and the loop arms 105 next.
    auto end = entries_.upper_bound(armed_);
    for (auto entry = entries_.begin(); entry != end; ++entry) {
      dueTimes_.erase(entry->second.id);
      taken.push_back(std::move(entry->second));
    }
    entries_.erase(entries_.begin(), end);
    armed_ = 0;
  }
  // Runs without the lock, so OnTimer may add or cancel timers. CancelTimer already returns
  // kTimerNotFound for entries taken here, even if their OnTimer is still to come.
  for (const Entry& entry : taken) entry.subscriber->OnTimer(entry.id, entry.localDue);
}

}  // namespace qv
