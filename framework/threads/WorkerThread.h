// One worker of the thread pool: a system thread that runs the bodies the
// user-interface thread hands it, one at a time in the order handed, and
// signals its finished event after each. Several may be handed ahead, so
// that the next starts without a round trip through the user-interface
// thread; that thread then takes the finished ones in a batch. Not a
// framework object; the pool owns it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/core/Func.h"
#include "platform/Event.h"
#include "platform/PauseGate.h"

class CBackgroundTask;

class CWorkerThread {
 public:
  explicit CWorkerThread(std::shared_ptr<qv::PauseGate> gate);
  ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // Creates the system thread; false when the system refuses.
  bool Start();
  // How long a stop waits for the thread to end.
  static constexpr std::chrono::seconds kStopWait{15};

  // Ends the thread: RequestStop, then AwaitEnd for at most kStopWait.
  void Stop();
  // Cancels the running body and the handed ones and wakes the thread, which
  // ends at its next stopping point; returns at once.
  void RequestStop();
  // Waits for the thread that was asked to stop until the deadline; a thread
  // still busy then is let go with what it uses. False when it was let go.
  bool AwaitEnd(std::chrono::steady_clock::time_point deadline);
  // The thread exists and has not ended its loop.
  bool IsRunning() const;

  const CID& Identifier() const { return m_Identifier; }
  const std::shared_ptr<qv::PauseGate>& Gate() const;
  qv::Event& FinishedEvent();
  // Guards the handed bodies and the progress fields bodies publish.
  std::mutex& Lock();
  // Hands the body over behind those handed before and wakes the thread. A
  // body handed with `run` false is not run: it only finishes in its turn.
  void StartBody(std::shared_ptr<CBackgroundTask> body, bool run = true);
  // Takes back a handed body that has not started; false once it has.
  bool Withdraw(const CBackgroundTask* body);
  // How many handed bodies ended since the last call, in the order handed.
  size_t TakeFinishedCount();

  // The context waiting to give this worker back; user-interface thread only.
  CSPtr& ContextToRelease() { return m_spContextToRelease; }

 private:
  struct Shared;
  // The worker's loop. Its only stopping points are the pause gate before a
  // body starts and the cancel polls inside bodies, where it holds no lock.
  static void RunLoop(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> m_spShared;  // what the system thread works on
  std::thread m_Thread;
  CID m_Identifier;
  CSPtr m_spContextToRelease;
};
