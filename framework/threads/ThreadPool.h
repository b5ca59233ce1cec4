// The workers of the background operation: at most ten, reused through the
// idle list, and paused together at their pause gate.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "framework/threads/WorkerThread.h"
#include "platform/PauseGate.h"

class CThreadPool {
 public:
  static constexpr size_t kMaxWorkers = 10;
  // Creates a worker's system thread; tests replace it to refuse.
  using ThreadStarter = bool (*)(CWorkerThread& worker);

  CThreadPool();
  // Stops every worker, all within one wait's limit, and gives back the
  // worker of a context that waited to release it.
  ~CThreadPool();
  CThreadPool(const CThreadPool&) = delete;
  CThreadPool& operator=(const CThreadPool&) = delete;

  // An idle worker, else a new one while fewer than ten exist; null when
  // neither is possible. A worker whose thread cannot start is not kept.
  CWorkerThread* AllocateThread();
  // Appends the worker to the idle list.
  void AddIdle(CWorkerThread* worker);

  // Workers stop at the gate before a body starts and where bodies poll their
  // cancel flag; workers created while paused wait there too.
  void Pause() { m_spGate->Pause(); }
  void Resume() { m_spGate->Resume(); }
  bool IsPaused() const { return m_spGate->IsPaused(); }
  const std::shared_ptr<qv::PauseGate>& Gate() const { return m_spGate; }

  size_t WorkerCount() const { return m_AllWorkers.size(); }
  size_t IdleCount() const { return m_IdleWorkers.size(); }
  void SetThreadStarter(ThreadStarter starter) { m_StartThread = starter; }

 private:
  std::shared_ptr<qv::PauseGate> m_spGate;
  std::vector<std::unique_ptr<CWorkerThread>> m_AllWorkers;  // in creation order
  std::deque<CWorkerThread*> m_IdleWorkers;                  // first released first
  ThreadStarter m_StartThread;
};
