/*
 * Identifiers are checked for their fixed bits and for uniqueness, within one process and across a
 * fork.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <set>

#include "platform/Guid.h"

namespace qv {
namespace {

using Guid = std::array<uint8_t, 16>;

TEST(Guid, EveryIdentifierIsNewAndOfTheRandomVersion) {
  std::set<Guid> seen;
  for (int i = 0; i < 10000; ++i) {
    const Guid guid = NewGuid();
    // In a random identifier the high half of byte 6 is 4 and the top two bits of byte 8 are
    // binary 10, so that byte lies between 0x80 and 0xBF.
    EXPECT_EQ(guid[6] >> 4, 4) << i;
    EXPECT_EQ(guid[8] >> 6, 2) << i;
    EXPECT_TRUE(seen.insert(guid).second) << i;
  }
}

// A child forked with identifiers drawn in advance must not make the ones
// its parent makes next.
TEST(Guid, AForkedChildNeverRepeatsItsParent) {
  NewGuid();
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Guid guid = NewGuid();
    const bool written = write(pipe_ends[1], guid.data(), guid.size()) == 16;
    // _exit keeps the child from running the test program's exit handlers.
    _exit(written ? 0 : 1);
  }
  // With its own write end closed, the parent reads end of file instead of waiting forever if the
  // child dies early.
  close(pipe_ends[1]);
  Guid fromChild{};
  EXPECT_EQ(read(pipe_ends[0], fromChild.data(), fromChild.size()), 16);
  close(pipe_ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(NewGuid(), fromChild);
}

}  // namespace
}  // namespace qv
