#include "framework/threads/ThreadPool.h"

#include <chrono>
#include <cstdio>
#include <exception>

#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/ContextDefinition.h"

namespace {
bool StartSystemThread(CWorkerThread& worker) { return worker.Start(); }
}  // namespace

CThreadPool::CThreadPool()
    : m_spGate(std::make_shared<qv::PauseGate>()), m_StartThread(StartSystemThread) {}

CThreadPool::~CThreadPool() {
  // Every worker is told first and all are waited for within one limit:
  // workers busy at the end cost one limit together, not one each.
  for (const auto& worker : m_AllWorkers) worker->RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + CWorkerThread::kStopWait;
  for (const auto& worker : m_AllWorkers) {
    worker->AwaitEnd(deadline);
    CSPtr waiting = worker->ContextToRelease();
    if (waiting) static_cast<CContextDefinition*>(waiting.Get())->ReleaseWorker();
  }
  m_IdleWorkers.clear();
  m_AllWorkers.clear();
}

CWorkerThread* CThreadPool::AllocateThread() {
  if (!m_IdleWorkers.empty()) {
    CWorkerThread* worker = m_IdleWorkers.front();
    m_IdleWorkers.pop_front();
    return worker;
  }
  if (m_AllWorkers.size() >= kMaxWorkers) return nullptr;
  std::unique_ptr<CWorkerThread> worker;
  try {
    worker = std::make_unique<CWorkerThread>(m_spGate);
  } catch (const std::exception&) {
    QV_GENERAL_ERROR("CThreadPool:AllocateThread");
    return nullptr;
  }
  // Not an error of the caller's work: its task goes to a lane that exists.
  if (!m_StartThread(*worker)) {
    std::fprintf(stderr,
                 "General Error: %s:%d:CThreadPool:AllocateThread: no thread for a new worker\n",
                 __FILE__, __LINE__);
    return nullptr;
  }
  m_AllWorkers.push_back(std::move(worker));
  return m_AllWorkers.back().get();
}

void CThreadPool::AddIdle(CWorkerThread* worker) { m_IdleWorkers.push_back(worker); }
