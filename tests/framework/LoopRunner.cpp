/*
 * Runs the loop on the calling thread while a second thread waits on a condition variable, and
 * joins that thread before handing back the loop's exit code.
 */
#include "LoopRunner.h"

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
