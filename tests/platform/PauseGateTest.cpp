/*
 * Checks a gate that worker threads pass through while it is open and block on while it is paused.
 * WaitWhilePaused answers true when the worker may go on and false when its cancel predicate says
 * stop, even if the gate is open. The threaded tests use a latch to know that the workers have
 * started.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/PauseGate.h"

namespace qv {

namespace {

bool Never() { return false; }
bool Always() { return true; }

}  // namespace

TEST(PauseGate, AnOpenGateLetsWorkersOnUnlessCancelled) {
  PauseGate gate;
  EXPECT_FALSE(gate.IsPaused());
  EXPECT_TRUE(gate.WaitWhilePaused(Never));
  EXPECT_FALSE(gate.WaitWhilePaused(Always));
  gate.Pause();
  // Pauses are not counted: the single Resume below opens the gate again.
  gate.Pause();
  EXPECT_TRUE(gate.IsPaused());
  EXPECT_FALSE(gate.WaitWhilePaused(Always));
  gate.Resume();
  EXPECT_FALSE(gate.IsPaused());
  EXPECT_TRUE(gate.WaitWhilePaused(Never));
}

TEST(PauseGate, APausedGateHoldsEveryWorkerUntilResumed) {
  constexpr int kWorkers = 4;
  PauseGate gate;
  gate.Pause();
  std::latch arrived(kWorkers);
  std::atomic<int> passed{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      arrived.count_down();
      if (gate.WaitWhilePaused(Never)) ++passed;
    });
  }
  // The latch shows that the workers run, not that they already block. The zero below holds either
  // way, because the gate is still closed.
  arrived.wait();
  gate.WakeWaiters();  // a wake-up alone does not open the gate
  EXPECT_EQ(passed, 0);
  gate.Resume();
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(passed, kWorkers);
}

TEST(PauseGate, CancellingReleasesAPausedWorkerOnly) {
  PauseGate gate;
  gate.Pause();
  std::atomic<bool> cancelA{false};
  std::atomic<int> resultA{-1};
  // -1 means the wait has not returned; a returned bool is stored as 0 or 1.
  std::atomic<int> resultB{-1};
  std::latch arrived(2);
  std::thread a([&] {
    arrived.count_down();
    resultA = gate.WaitWhilePaused([&] { return cancelA.load(); });
  });
  std::thread b([&] {
    arrived.count_down();
    resultB = gate.WaitWhilePaused(Never);
  });
  arrived.wait();
  // The flag must be set before the wake-up, so that the woken worker finds its predicate true.
  cancelA = true;
  gate.WakeWaiters();
  a.join();
  EXPECT_EQ(resultA, 0);
  EXPECT_EQ(resultB, -1);
  EXPECT_TRUE(gate.IsPaused());
  gate.Resume();
  b.join();
  EXPECT_EQ(resultB, 1);
}

}  // namespace qv
