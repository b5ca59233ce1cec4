/*
 * Drives a wait set with events, a timer and a message queue and checks which of them a wait
 * reports. Most checks poll with a zero timeout, so each one is a single step that may use up a
 * signal, and the order of the checks is part of the test. Positions follow the order of adding
 * and close up after a removal. The last test blocks without a limit and relies on other threads
 * or a timer to end the wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "platform/WaitSet.h"
#include "platform/WaitableTimer.h"

namespace qv {

using namespace std::chrono_literals;

namespace {

// Each event has its own allocation, so its address stays the same while the vector grows or is
// moved. The tests compare those addresses with what the set returns.
std::vector<std::unique_ptr<Event>> MakeEvents(size_t count, EventReset reset = EventReset::kAuto) {
  std::vector<std::unique_ptr<Event>> events;
  for (size_t i = 0; i < count; ++i) events.push_back(std::make_unique<Event>(reset));
  return events;
}

// Polls once. The index counts only for kSignalled, so callers can leave it out for a timeout or
// input. A hit on an auto-reset event takes its signal, so repeating the call can give another
// answer.
testing::AssertionResult Answers(WaitSet& set, WaitStatus status, size_t index = 0) {
  const WaitResult result = set.Wait(0ms);
  if (result.status == status && (status != WaitStatus::kSignalled || result.index == index)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "status " << static_cast<int>(result.status) << " index " << result.index;
}

}  // namespace

TEST(WaitSet, AnswersTheLowestSignalledPositionFirstAndTakesAutoResetSignals) {
  auto events = MakeEvents(3);
  WaitSet set;
  for (auto& event : events) ASSERT_TRUE(set.Add(*event));
  // The later position is signalled first, which shows that the answer follows position and not
  // the order of signalling.
  events[2]->Set();
  events[0]->Set();
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 0));
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 2));
  EXPECT_TRUE(Answers(set, WaitStatus::kTimeout));
  // A limit above zero also covers a wait that really has to run out.
  EXPECT_EQ(set.Wait(10ms).status, WaitStatus::kTimeout);
}

TEST(WaitSet, AHandleThatStaysSignalledComesBeforeLaterHandlesAndInput) {
  MessageQueue queue;
  Event manual(EventReset::kManual);
  Event automatic(EventReset::kAuto);
  WaitSet set(&queue);
  ASSERT_TRUE(set.Add(manual));
  ASSERT_TRUE(set.Add(automatic));
  queue.Post(0x0401);
  manual.Set();
  automatic.Set();
  // The manual event keeps its signal, so position 0 is answered twice and hides both the
  // automatic event and the posted message until Reset.
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 0));
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 0));
  manual.Reset();
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 1));
  EXPECT_TRUE(Answers(set, WaitStatus::kInput));
  EXPECT_TRUE(Answers(set, WaitStatus::kInput));  // until the message is taken
  queue.TryGet();
  EXPECT_TRUE(Answers(set, WaitStatus::kTimeout));
}

TEST(WaitSet, HoldsAtMost63HandlesEachOnce) {
  auto events = MakeEvents(WaitSet::kMaxHandles + 1);
  WaitSet set;
  for (size_t i = 0; i < WaitSet::kMaxHandles; ++i) ASSERT_TRUE(set.Add(*events[i])) << i;
  EXPECT_FALSE(set.Add(*events.back()));
  EXPECT_EQ(set.Count(), WaitSet::kMaxHandles);
  EXPECT_FALSE(set.IndexOf(*events.back()));

  // This frees one place, so the refusal of events[1] below can only come from its being held
  // already.
  ASSERT_TRUE(set.Remove(*events[0]));
  EXPECT_FALSE(set.Add(*events[1]));  // already held
  EXPECT_EQ(set.Count(), WaitSet::kMaxHandles - 1);
  ASSERT_TRUE(set.Add(*events.back()));
  events.back()->Set();
  // The removal moved the other handles down by one, so the new one takes the last position.
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, WaitSet::kMaxHandles - 1));
}

TEST(WaitSet, RemovingMovesLaterHandlesDownInOrder) {
  auto events = MakeEvents(3);
  WaitSet set;
  for (auto& event : events) set.Add(*event);
  ASSERT_TRUE(set.Remove(*events[1]));
  EXPECT_FALSE(set.Remove(*events[1]));
  ASSERT_EQ(set.Count(), 2u);
  EXPECT_EQ(&set.At(0), events[0].get());
  EXPECT_EQ(&set.At(1), events[2].get());
  EXPECT_EQ(set.IndexOf(*events[2]), 1u);
  // The removed event is signalled too. The answer must still be position 1, where events[2] now
  // stands, and then a timeout.
  events[1]->Set();
  events[2]->Set();
  EXPECT_TRUE(Answers(set, WaitStatus::kSignalled, 1));
  EXPECT_TRUE(Answers(set, WaitStatus::kTimeout));
}

TEST(WaitSet, WaitsWithoutLimitForAnotherThreadOrATimer) {
  Event event(EventReset::kAuto);
  WaitableTimer timer;
  MessageQueue queue;
  WaitSet set(&queue);
  set.Add(timer);
  set.Add(event);

  // The event may be set before or during the wait. Both end the same way, because the signal
  // stays until a wait takes it.
  std::thread setter([&] { event.Set(); });
  WaitResult result = set.Wait();
  setter.join();
  EXPECT_EQ(result.status, WaitStatus::kSignalled);
  EXPECT_EQ(result.index, 1u);

  // 5 * 10'000 units of 100 ns are 5 ms. The timer was added first, so it answers as position 0.
  ASSERT_TRUE(timer.SetRelative(5 * 10'000));
  result = set.Wait();
  EXPECT_EQ(result.status, WaitStatus::kSignalled);
  EXPECT_EQ(result.index, 0u);

  std::thread poster([&] { queue.PostQuit(0); });
  // A quit request counts as input, just as a posted message does.
  EXPECT_EQ(set.Wait().status, WaitStatus::kInput);
  poster.join();
}

}  // namespace qv
