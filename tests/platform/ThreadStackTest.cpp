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

// On a thread of its own: the main thread's stack mapping grows as it is
// touched, which a deep call can make look like more room, not less.
TEST(ThreadStack, TheRemainderIsWithinTheThreadsStackAndShrinksWithDepth) {
  const size_t stack = 1 << 20;
  size_t remaining = 0, deeper = 0;
  ASSERT_TRUE(qv::test::RunOnThreadWithStack(stack, [&] {
    remaining = qv::RemainingStackBytes();
    deeper = Deeper(64);
  }));
  EXPECT_GT(remaining, 0u);
  EXPECT_LT(remaining, stack);
  EXPECT_LT(deeper + 64 * 1024, remaining);
}
