/*
 * Puts MessageQueue through its rules from one thread and from several. Messages go in with Post,
 * PostCall and PostQuit; Wait tells whether something is there, and TryGet takes the next message
 * or returns nothing. The tests hold the queue to the order of delivery, to a quit that comes
 * last, and to RegisterMessageName giving one id per name whichever thread asks.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"

namespace qv {

using namespace std::chrono_literals;

TEST(MessageQueue, PostsFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr uint64_t kPerThread = 400;
  constexpr uint32_t kFirstId = 0x0400;
  MessageQueue queue;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&queue, t] {
      // The id names the thread and wParam counts its posts. Since lParam is the complement of
      // wParam, a message mixing two posts would show.
      for (uint64_t seq = 0; seq < kPerThread; ++seq) queue.Post(kFirstId + t, seq, ~seq);
    });
  }
  std::vector<uint64_t> next(kThreads, 0);
  uint64_t received = 0;
  while (received < kThreads * kPerThread) {
    ASSERT_TRUE(queue.Wait(10s));
    // One successful wait may stand for many posts, so the queue is emptied before waiting again.
    while (auto message = queue.TryGet()) {
      const uint32_t t = message->id - kFirstId;
      // Checked before t is used as an index; an id below kFirstId wraps to a huge unsigned value
      // and fails here too.
      ASSERT_LT(t, uint32_t{kThreads});
      ASSERT_EQ(message->wParam, next[t]) << "thread " << t;
      ASSERT_EQ(message->lParam, ~next[t]);
      ++next[t];
      ++received;
    }
  }
  for (auto& poster : posters) poster.join();
  EXPECT_FALSE(queue.TryGet());
}

TEST(MessageQueue, IsSignalledExactlyWhileItHoldsSomething) {
  MessageQueue queue;
  EXPECT_FALSE(queue.Wait(0ms));
  queue.Post(0x0401);
  queue.Post(0x0402);
  EXPECT_TRUE(queue.Wait(0ms));
  EXPECT_TRUE(queue.Wait(0ms));  // waiting does not take the messages
  EXPECT_EQ(queue.TryGet()->id, 0x0401u);
  EXPECT_TRUE(queue.Wait(0ms));
  EXPECT_EQ(queue.TryGet()->id, 0x0402u);
  EXPECT_FALSE(queue.Wait(0ms));
  EXPECT_FALSE(queue.TryGet());
}

TEST(MessageQueue, DeferredCallRunsWhereTheMessageIsTaken) {
  MessageQueue queue;
  std::thread::id ranOn;
  std::thread poster([&] { queue.PostCall([&] { ranOn = std::this_thread::get_id(); }); });
  poster.join();
  auto message = queue.TryGet();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, kNullMessage);
  ASSERT_TRUE(message->call);
  message->call();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MessageQueue, QuitComesAfterEveryPostedMessage) {
  MessageQueue queue;
  queue.Post(0x0401);
  queue.PostQuit(3);
  queue.Post(0x0402);
  // A second quit posted before the first is taken leaves one quit message, and it carries -1
  // rather than 3.
  queue.PostQuit(-1);
  EXPECT_EQ(queue.TryGet()->id, 0x0401u);
  EXPECT_EQ(queue.TryGet()->id, 0x0402u);
  const auto quit = queue.TryGet();
  ASSERT_TRUE(quit);
  EXPECT_EQ(quit->id, kQuitMessage);
  EXPECT_EQ(static_cast<int64_t>(quit->wParam), -1);
  EXPECT_FALSE(queue.TryGet());
  EXPECT_FALSE(queue.Wait(0ms));

  queue.PostQuit(0);
  EXPECT_TRUE(queue.Wait(0ms));
  EXPECT_EQ(queue.TryGet()->id, kQuitMessage);
}

TEST(MessageQueue, RegisteredNamesMapToOneProcessWideId) {
  const uint32_t show = RegisterMessageName("Quelvar_ShowMainWindow");
  EXPECT_GE(show, kFirstRegisteredMessage);
  EXPECT_LE(show, kLastRegisteredMessage);
  // Names that differ only in the case of their letters share an id.
  EXPECT_EQ(RegisterMessageName("quelvar_showmainwindow"), show);
  EXPECT_NE(RegisterMessageName("Quelvar_ShowMainWindow2"), show);
  EXPECT_EQ(RegisterMessageName(""), 0u);

  constexpr int kThreads = 6;
  constexpr int kNames = 40;
  // Sized beforehand so that each thread writes only to its own row, which needs no lock.
  std::vector<std::vector<uint32_t>> ids(kThreads, std::vector<uint32_t>(kNames));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ids, t] {
      for (int n = 0; n < kNames; ++n)
        ids[t][n] = RegisterMessageName("Concurrent" + std::to_string(n));
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
}

}  // namespace qv
