// Runs a message loop in a test until something posts the quit message, or
// until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>

#include "framework/threads/MessageLoop.h"

// How long a wait for an event may take before the test fails: generous, so
// that a machine busy with other builds does not fail a sound test.
inline constexpr std::chrono::milliseconds kEventPatience = std::chrono::seconds(60);

// The exit code of a loop that nothing told to end.
inline constexpr int kLoopWatchdogExit = -999;

// Should nothing post quit, a watchdog does so with kLoopWatchdogExit after a
// minute, so a broken test fails instead of hanging.
int RunUntilQuit(CMessageLoop& loop = CMessageLoop::Instance());

// Serves the loop (signalled handles, deferred calls, messages) until `done`
// answers true; false when it still does not after `limit`. A quit message
// that comes meanwhile stays queued and ends the pumping.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = kEventPatience,
               CMessageLoop& loop = CMessageLoop::Instance());

// One pass of the loop: the deferred calls queued so far run, then the
// messages queued by then are dispatched. It never waits.
void ServeDeferredCalls(CMessageLoop& loop = CMessageLoop::Instance());

// The value of a future that the loop's own work makes ready (a call the loop
// must answer first), the loop served meanwhile; throws when it does not come.
template <typename T>
T AwaitServed(std::future<T>& future, std::chrono::milliseconds limit = kEventPatience) {
  if (!PumpUntil(
          [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
          limit))
    throw std::runtime_error("no answer in time");
  return future.get();
}

// While it lives, `server` runs at every call of BetweenPieces on the loop,
// as a page's calls would once a piece of a pass has taken its time.
class ScopedPieceServer {
 public:
  explicit ScopedPieceServer(CMessageLoop::PieceServer server,
                             CMessageLoop& loop = CMessageLoop::Instance())
      : m_Loop(loop), m_Length(loop.PieceLength()), m_Number(loop.AddPieceServer(std::move(server))) {
    m_Loop.SetPieceLength(std::chrono::milliseconds(0));
  }
  ~ScopedPieceServer() {
    m_Loop.RemovePieceServer(m_Number);
    m_Loop.SetPieceLength(m_Length);
  }
  ScopedPieceServer(const ScopedPieceServer&) = delete;
  ScopedPieceServer& operator=(const ScopedPieceServer&) = delete;

 private:
  CMessageLoop& m_Loop;
  const std::chrono::milliseconds m_Length;
  const uint64_t m_Number;
};
