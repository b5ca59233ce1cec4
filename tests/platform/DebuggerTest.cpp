/*
 * Checks a break without and with a tracer: untraced it must simply return, while in a forked
 * child that has made its parent its tracer it must stop the child with SIGTRAP.
 */
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/Debugger.h"

namespace qv {

TEST(Debugger, WithoutADebuggerABreakReturns) {
  if (IsDebuggerAttached()) GTEST_SKIP() << "running under a debugger";
  BreakIntoDebugger();
  SUCCEED();
}

// The child asks this test to trace it, as a debugger would.
TEST(Debugger, AnAttachedDebuggerIsSeenAndGetsTheBreak) {
  const pid_t child = fork();
  if (child == 0) {
    // Exit code 77 tells the parent that tracing was refused, which skips the test instead of
    // failing it.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    if (!IsDebuggerAttached()) _exit(1);
    BreakIntoDebugger();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "tracing is not allowed here";
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_EQ(WSTOPSIG(status), SIGTRAP);
  // The null signal argument drops the SIGTRAP, so the child runs on to _exit(0).
  ptrace(PTRACE_CONT, child, nullptr, nullptr);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace qv
