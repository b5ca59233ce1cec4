#include "framework/threads/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <system_error>
#include <utility>

#include "framework/errors/Assert.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/ThreadTask.h"
#include "platform/DurableBatch.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/TransferCancel.h"

struct CWorkerThread::Shared {
  explicit Shared(std::shared_ptr<qv::PauseGate> pauseGate) : gate(std::move(pauseGate)) {}

  struct Handed {
    std::shared_ptr<CBackgroundTask> body;
    bool run;
  };

  const std::shared_ptr<qv::PauseGate> gate;
  std::mutex lock;
  std::condition_variable startChanged;
  std::deque<Handed> waiting;                    // under lock, oldest first
  std::shared_ptr<CBackgroundTask> currentBody;  // under lock
  size_t finishedCount = 0;                      // under lock
  std::atomic<bool> stop{false};
  qv::Event finished{qv::EventReset::kAuto};
  qv::Event ended{qv::EventReset::kManual};
  // The same as the event, read without a system call: each hand-over asks.
  std::atomic<bool> loopEnded{false};
};

namespace {

// Reports are off until start-up enables them; the text still names the file
// a report would have gone to.
std::string WriteBodyCrashReport() {
  std::string report = DebugBreakIfEnabled();
  return report.empty() ? "coredump_0.dmp" : report;
}

void RunGuarded(CBackgroundTask& body) {
  // Transfers inside the body end at their next piece once it is cancelled.
  const qv::ScopedTransferCancel cancel(&body.CancelFlag());
  try {
    body.Run();
  } catch (...) {
    body.SetFailure(
        qv::E_FAIL,
        qv::Format("Abnormal operation termination, please send \"%s\" file to developers "
                   "to fix the issue",
                   WriteBodyCrashReport().c_str()));
  }
}

}  // namespace

CWorkerThread::CWorkerThread(std::shared_ptr<qv::PauseGate> gate)
    : m_spShared(std::make_shared<Shared>(std::move(gate))), m_Identifier(qv::NewGuid()) {}

CWorkerThread::~CWorkerThread() {
  Stop();
  UnregisterWin32Object(m_spShared->finished);
}

bool CWorkerThread::Start() {
  if (!QV_CHECK(!m_Thread.joinable())) return false;
  try {
    m_Thread = std::thread(RunLoop, m_spShared);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void CWorkerThread::Stop() {
  RequestStop();
  AwaitEnd(std::chrono::steady_clock::now() + kStopWait);
}

void CWorkerThread::RequestStop() {
  std::shared_ptr<CBackgroundTask> running;
  std::deque<Shared::Handed> waiting;
  {
    const std::lock_guard lock(m_spShared->lock);
    m_spShared->stop = true;
    running = m_spShared->currentBody;
    waiting.swap(m_spShared->waiting);
  }
  if (running) running->Cancel();
  for (const Shared::Handed& handed : waiting) handed.body->Cancel();
  m_spShared->startChanged.notify_all();
  m_spShared->gate->WakeWaiters();
}

bool CWorkerThread::AwaitEnd(std::chrono::steady_clock::time_point deadline) {
  if (!m_Thread.joinable()) return true;
  const auto left = std::max(deadline - std::chrono::steady_clock::now(),
                             std::chrono::steady_clock::duration::zero());
  if (m_spShared->ended.Wait(std::chrono::ceil<std::chrono::milliseconds>(left))) {
    m_Thread.join();
    return true;
  }
  // No thread is killed: the busy one keeps its share of the state and body.
  std::fprintf(stderr, "A worker thread did not end within %lld seconds and was left running\n",
               static_cast<long long>(kStopWait.count()));
  m_Thread.detach();
  return false;
}

bool CWorkerThread::IsRunning() const {
  return m_Thread.joinable() && !m_spShared->loopEnded.load(std::memory_order_acquire);
}

const std::shared_ptr<qv::PauseGate>& CWorkerThread::Gate() const { return m_spShared->gate; }
qv::Event& CWorkerThread::FinishedEvent() { return m_spShared->finished; }
std::mutex& CWorkerThread::Lock() { return m_spShared->lock; }

void CWorkerThread::StartBody(std::shared_ptr<CBackgroundTask> body, bool run) {
  {
    const std::lock_guard lock(m_spShared->lock);
    m_spShared->waiting.push_back({std::move(body), run});
  }
  m_spShared->startChanged.notify_one();
}

bool CWorkerThread::Withdraw(const CBackgroundTask* body) {
  const std::lock_guard lock(m_spShared->lock);
  return std::erase_if(m_spShared->waiting, [body](const Shared::Handed& handed) {
           return handed.body.get() == body;
         }) > 0;
}

size_t CWorkerThread::TakeFinishedCount() {
  const std::lock_guard lock(m_spShared->lock);
  return std::exchange(m_spShared->finishedCount, 0);
}

void CWorkerThread::RunLoop(const std::shared_ptr<Shared>& shared) {
  const qv::ScopedWorkerThread worker;
  // Bodies that ran but whose batched copies have not yet taken their final
  // names, oldest first: they are reported finished only with their batch.
  qv::DurableBatch batch;
  std::deque<std::shared_ptr<CBackgroundTask>> unsettled;
  // Reports the bodies the batch settled; false when the event cannot be set.
  const auto report = [&] {
    const size_t settled = std::min(batch.TakeSettledBodies(), unsettled.size());
    // The bodies are released here, before the completion is signalled, so
    // their last owner is on the user-interface thread.
    unsettled.erase(unsettled.begin(), unsettled.begin() + static_cast<ptrdiff_t>(settled));
    {
      const std::lock_guard lock(shared->lock);
      shared->finishedCount += settled;
    }
    return settled == 0 || shared->finished.Set();
  };
  const auto settle = [&] {
    batch.Complete();
    return report();
  };
  const auto finishAhead = [&] {
    batch.FinishAhead();
    return report();
  };
  // The group flushed ahead wakes the loop once it is durable.
  const auto flushAhead = [&] {
    batch.FlushAhead([&shared] {
      // Taken once, so that the wake cannot fall between the loop's look
      // and its wait.
      { const std::lock_guard lock(shared->lock); }
      shared->startChanged.notify_all();
    });
    return report();
  };
  // Finishes a group that is durable, and sends the next one to its flush
  // once it is large enough. While a flush is in flight the next group goes
  // on growing, so that a slow disk makes the groups larger instead of
  // keeping the worker waiting; only the largest group waits for it.
  const auto advance = [&] {
    if (batch.AheadFlushed() && !finishAhead()) return false;
    const size_t deferred = batch.Deferred();
    if (deferred < qv::DurableBatch::kGroupSize ||
        (batch.FlushingAhead() && deferred < qv::DurableBatch::kLargestGroup))
      return true;
    return flushAhead();
  };
  for (;;) {
    std::shared_ptr<CBackgroundTask> body;
    bool run = true;
    bool joins = false;
    {
      std::unique_lock lock(shared->lock);
      // A group flushed ahead takes its names as soon as it is durable.
      if (batch.AheadFlushed()) {
        lock.unlock();
        if (!advance()) break;
        continue;
      }
      // Everything is completed before a body that may rely on the names the
      // batch still owes, and before the worker stops or pauses.
      const bool mustSettle =
          !unsettled.empty() &&
          (shared->stop || shared->gate->IsPaused() ||
           (!shared->waiting.empty() &&
            (!shared->waiting.front().run || !shared->waiting.front().body->JoinsDurableBatch())));
      if (mustSettle) {
        lock.unlock();
        if (!settle()) break;
        continue;
      }
      if (shared->stop) break;
      if (shared->waiting.empty()) {
        // Nothing to write meanwhile: what was written goes to its flush,
        // and the worker waits for it or for the next body.
        if (batch.HasSteps() && !batch.FlushingAhead()) {
          lock.unlock();
          if (!flushAhead()) break;
          continue;
        }
        shared->startChanged.wait(
            lock, [&] { return !shared->waiting.empty() || shared->stop || batch.AheadFlushed(); });
        continue;
      }
      body = std::move(shared->waiting.front().body);
      run = shared->waiting.front().run;
      joins = run && body->JoinsDurableBatch();
      shared->waiting.pop_front();
      shared->currentBody = body;
    }
    if (run) {
      const bool open =
          shared->gate->WaitWhilePaused([&] { return shared->stop || body->IsCancelled(); });
      if (!open && shared->stop) break;
      if (joins) {
        const qv::DurableBatch::Offer offer(batch);
        RunGuarded(*body);
      } else {
        RunGuarded(*body);
      }
    }
    {
      const std::lock_guard lock(shared->lock);
      shared->currentBody.reset();
    }
    batch.EndOfBody();
    unsettled.push_back(std::move(body));
    // A body outside the batch is reported at once, as it always was.
    if (!(joins ? advance() : settle())) break;
  }
  // What was batched still takes its final name: each temporary is whole.
  batch.Complete();
  unsettled.clear();
  shared->loopEnded.store(true, std::memory_order_release);
  shared->ended.Set();
}
