// How a task hears the progress of the one storage call it runs: a sink
// connected at the storage's connection point for the length of the call,
// handing each event to the task while it is connected.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/threads/ThreadTask.h"
#include "platform/ComConnectionPoints.h"
#include "platform/ComPtr.h"
#include "storage/StorageKinds.h"

namespace qv {

// The task's side of the events; they may come on any thread.
class IItemProgressTarget {
 public:
  // 1 asks the storage to stop the call, 0 lets it go on.
  virtual int32_t OnStorageProgress(uint64_t total, uint64_t done) = 0;

 protected:
  ~IItemProgressTarget() = default;
};

class CItemProgressSink final : public CSyncPhysicalSystemEventSink {
 public:
  explicit CItemProgressSink(IItemProgressTarget* target) : m_pTarget(target) {}
  // From then on events reach no task.
  void Disconnect() { m_pTarget.store(nullptr); }

 protected:
  // An event after the disconnection is dropped: the task may be gone, and a
  // worker cannot report to the user-interface thread's error context.
  HRESULT OnProgressEvent(const uint64_t* total, const uint64_t* done) override;

 private:
  std::atomic<IItemProgressTarget*> m_pTarget;
};

// Connects a sink for the target at the storage while it lives. Without a
// connection point, or when the storage refuses the sink, the call simply
// runs without events.
class ScopedProgressSubscription {
 public:
  ScopedProgressSubscription(ISyncPhysicalSystem* storage, IItemProgressTarget& target);
  // Disconnects the sink first, then unsubscribes it.
  ~ScopedProgressSubscription();
  ScopedProgressSubscription(const ScopedProgressSubscription&) = delete;
  ScopedProgressSubscription& operator=(const ScopedProgressSubscription&) = delete;

  bool IsConnected() const { return m_nCookie != 0; }

 private:
  ComPtr<CItemProgressSink> m_spSink;
  ComPtr<IConnectionPoint> m_spPoint;
  uint32_t m_nCookie = 0;
};

// The progress a task shares with the user-interface thread: written on the
// thread the storage fires its events on, read by the task's owner, under the
// lock the task was handed (one of its own when it runs inline).
class TaskProgressShare {
 public:
  explicit TaskProgressShare(CBackgroundTask& task) : m_Task(task) {}
  // Stores the values and wakes the owner, only when the whole percent rose:
  // a file wakes it at most 100 times however often the storage reports.
  void Publish(uint32_t percent, uint64_t done);
  uint32_t Percent() const;
  uint64_t Done() const;

 private:
  std::mutex& Lock() const { return m_Task.HasProgressEvent() ? m_Task.ProgressLock() : m_OwnLock; }

  CBackgroundTask& m_Task;
  mutable std::mutex m_OwnLock;
  uint32_t m_nPercent = 0;
  uint64_t m_nDone = 0;
};

// The whole percent of done in total; 100 for an empty total.
uint32_t WholePercent(uint64_t total, uint64_t done);

}  // namespace qv
