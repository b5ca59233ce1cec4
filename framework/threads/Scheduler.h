// Timed and periodic calls: the method of an owner object is invoked on the
// user-interface thread once its delay has passed. All entries share one
// waitable timer, which the message loop serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "framework/core/StdFunc.h"
#include "platform/WaitableTimer.h"

class CScheduler : public CStdFunc {
  QV_DECLARE_CLASS(CScheduler, CStdFunc)
 public:
  // The current time as a UTC FILETIME: 100-nanosecond units since 1601.
  using FileTimeClock = uint64_t (*)();
  static uint64_t SystemFileTime();

  // Creates the timer and registers it with the message loop.
  void PostConstruct() override;
  void UnregisterObjectID() override;

  // Adds the entry of (owner, method), or re-times the existing one: it falls
  // due after `delay` (100-nanosecond units) and, when periodic is 1, every
  // `delay` after that.
  int SetEntry(CFunc* owner, const CID& method, uint64_t delay, int32_t periodic);
  int RemoveEntry(CFunc* owner, const CID& method);
  int RemoveOwner(CFunc* owner);
  // The timer's signal: invokes every entry that has fallen due, earliest first.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  size_t EntryCount() const { return m_DueIndex.size(); }
  // The due time the timer is set to; 0 when it is not set.
  uint64_t ArmedDueTime() const { return m_nArmedDueTime; }
  void SetClock(FileTimeClock clock) { m_Clock = clock; }
  // The current time by the scheduler's clock.
  uint64_t Now() const { return m_Clock(); }

 private:
  struct Entry {
    CWPtr owner;
    CID method;
    int32_t periodic = 0;
    uint64_t interval = 0;
  };
  // Entries by due time; among equal due times the newest comes first.
  using DueIndex = std::multimap<uint64_t, Entry>;

  void Insert(uint64_t dueTime, Entry entry);
  bool HasEntry(const CFunc* owner, const CID& method) const;
  template <typename Match>
  int RemoveMatching(Match matches);
  void ReArm();

  DueIndex m_DueIndex;
  std::unique_ptr<qv::WaitableTimer> m_pTimer;
  uint64_t m_nArmedDueTime = 0;
  FileTimeClock m_Clock = SystemFileTime;
};
