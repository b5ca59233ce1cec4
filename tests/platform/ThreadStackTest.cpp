#include <gtest/gtest.h>

#include "platform/ThreadStack.h"
#include "tests/support/ThreadWithStack.h"

namespace {

size_t Deeper(size_t levels) {
  volatile char frame[1024] = {};
  if (levels == 0) return qv::RemainingStackBytes() + frame[0];
  return Deeper(levels - 1) + frame[1];
}

}  // namespace

TEST(ThreadStack, TheRemainderIsWithinTheThreadsStackAndShrinksWithDepth) {
  const size_t stack = 1 << 20;
  size_t remaining = 0;
  ASSERT_TRUE(
      qv::test::RunOnThreadWithStack(stack, [&] { remaining = qv::RemainingStackBytes(); }));
  EXPECT_GT(remaining, 0u);
  EXPECT_LT(remaining, stack);
  EXPECT_LT(Deeper(64) + 64 * 1024, qv::RemainingStackBytes());
}
