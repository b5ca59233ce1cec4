#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/ThreadStack.h"

namespace {

size_t RemainingOnThreadWithStack(size_t bytes) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  size_t remaining = 0;
  auto run = [](void* out) -> void* {
    *static_cast<size_t*>(out) = qv::RemainingStackBytes();
    return nullptr;
  };
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, run, &remaining);
  pthread_attr_destroy(&attributes);
  if (started == 0) pthread_join(thread, nullptr);
  return remaining;
}

size_t Deeper(size_t levels) {
  volatile char frame[1024] = {};
  if (levels == 0) return qv::RemainingStackBytes() + frame[0];
  return Deeper(levels - 1) + frame[1];
}

}  // namespace

TEST(ThreadStack, TheRemainderIsWithinTheThreadsStackAndShrinksWithDepth) {
  const size_t stack = 1 << 20;
  const size_t remaining = RemainingOnThreadWithStack(stack);
  EXPECT_GT(remaining, 0u);
  EXPECT_LT(remaining, stack);
  EXPECT_LT(Deeper(64) + 64 * 1024, qv::RemainingStackBytes());
}
