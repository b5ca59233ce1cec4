/*
 * Drives a message loop on the calling thread while a helper thread posts into it, so that a wait
 * cannot last forever. Each helper refers to the loop and to locals of its function, hence the
 * join before every return.
 */
#include "tests/support/LoopRunner.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

int RunUntilQuit(CMessageLoop& loop) {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate also catches an end flagged before this wait began, when the notification
    // would find nobody waiting.
    if (!changed.wait_for(lock, std::chrono::minutes(1), [&] { return ended; }))
      loop.Queue().PostQuit(kLoopWatchdogExit);
  });
  const int exitCode = loop.Run();
  {
    const std::lock_guard lock(mutex);
    ended = true;
  }
  changed.notify_one();
  watchdog.join();
  return exitCode;
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               CMessageLoop& loop) {
  // Empty calls posted now and then end each wait, so the condition is looked at often.
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      loop.Queue().PostCall([] {});
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool met = false;
  // The condition is tested before the clock, so one already true succeeds even with a limit of 0.
  while (!(met = done()) && std::chrono::steady_clock::now() < deadline) {
    loop.RunWaitLoop();
    if (const std::optional<int> quit = loop.DispatchMessages()) {
      loop.Queue().PostQuit(*quit);
      met = done();
      break;
    }
  }
  stop = true;
  ticker.join();
  return met;
}

void ServeDeferredCalls(CMessageLoop& loop) {
  // The posted message ends the wait once the deferred calls have run.
  loop.Queue().PostCall([] {});
  loop.RunWaitLoop();
  loop.DispatchMessages();
}
