/*
 * Checks an event in its two reset modes, first alone and then between threads. An auto-reset
 * event gives one signal to one wait, while a manual one stays signalled until Reset. The threaded
 * tests also rely on the event to order plain memory between setter and waiters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace qv {

using namespace std::chrono_literals;

TEST(Event, StartsUnsignalledAndRepeatedSetsAreOneSignalForAutoReset) {
  struct Case {
    EventReset reset;
    bool signalledAfterFirstWait;
  } cases[] = {
      {EventReset::kAuto, false},
      {EventReset::kManual, true},
  };
  for (const auto& c : cases) {
    Event event(c.reset);
    EXPECT_FALSE(event.Wait(0ms));
    EXPECT_FALSE(event.Wait(5ms));
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(0ms));
    // The two Sets above left one signal. The first wait uses it up in auto mode, so this one
    // fails there and succeeds in manual mode.
    EXPECT_EQ(event.Wait(0ms), c.signalledAfterFirstWait);
    ASSERT_TRUE(event.Set());
    ASSERT_TRUE(event.Reset());
    EXPECT_FALSE(event.Wait(0ms));
    EXPECT_TRUE(event.Reset());  // resetting an unsignalled event is fine
  }
}

TEST(Event, AutoResetWakesOneWaiterPerSet) {
  constexpr int kWaiters = 6;
  Event event(EventReset::kAuto);
  std::counting_semaphore<kWaiters> woken(0);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      ASSERT_TRUE(event.Wait());
      woken.release();
    });
  }
  for (int i = 0; i < kWaiters; ++i) {
    ASSERT_TRUE(event.Set());
    // Each Set waits for its wake before the next one. Two Sets with no waiter released in between
    // would merge into one signal, leaving a thread waiting for ever and the join below stuck.
    woken.acquire();
  }
  for (auto& waiter : waiters) waiter.join();
  // Had one Set released two waiters, the last Set would have found nobody.
  EXPECT_FALSE(event.Wait(0ms));
  EXPECT_FALSE(woken.try_acquire());
}

TEST(Event, ManualResetReleasesEveryWaiterAndShowsTheSettersWrites) {
  constexpr int kWaiters = 6;
  Event event(EventReset::kManual);
  int published = 0;  // plain on purpose: the event must order it
  std::atomic<int> seen{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      ASSERT_TRUE(event.Wait());
      // Wait must make the setter's earlier write visible; a waiter that read 0 would leave the
      // count below six.
      if (published == 42) ++seen;
    });
  }
  std::thread setter([&] {
    published = 42;
    event.Set();
  });
  setter.join();
  for (auto& waiter : waiters) waiter.join();
  EXPECT_EQ(seen, kWaiters);
  // Six waits have not used up the signal.
  EXPECT_TRUE(event.Wait(0ms));
}

}  // namespace qv
