// The program's word "service" in the foreground on scratch paths, told to
// stop as the service manager does.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>

#include "service/ConsoleClient.h"
#include "service/FieldRecord.h"
#include "service/RequestServer.h"
#include "tests/service/ServiceProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace qv {
namespace {

using namespace std::chrono_literals;

TEST(ServiceRun, ServesUntilTerminatedAndTellsTheServiceManager) {
  test::ScratchFolder scratch;
  // The child is spawned with this process's environ, so these overrides must be in place before
  // posix_spawn for it to use the scratch paths.
  const test::ScopedEnvironment state("STATE_DIRECTORY", scratch / "state");
  const test::ScopedEnvironment socketPath("QUELVAR_SERVICE_SOCKET", scratch / "service.socket");
  const test::ScopedEnvironment notifyPath("NOTIFY_SOCKET", scratch / "notify");
  const test::ScopedEnvironment noManager("INVOCATION_ID", std::nullopt);
  // Bound before the spawn, so that the child's first message already has a socket to arrive at.
  test::NotifySocket notify(scratch / "notify");
  ASSERT_TRUE(notify.IsBound());

  const char* argv[] = {QUELVAR_BRINDLEVANE, "service", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(
      posix_spawn(&pid, QUELVAR_BRINDLEVANE, nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  const std::string ready = notify.Next();
  // A plain test instead of an ASSERT, because an early return would leave the child running; it
  // is killed and reaped before FAIL ends the test.
  if (ready != "READY=1") {
    kill(pid, SIGKILL);
    test::WaitForExit(pid);
    FAIL() << "no READY=1 but '" << ready << "'";
  }

  StringOption login{u"-l"};
  StringOption password{u"-p"};
  // The account does not exist, yet the exchange itself must succeed: result 0 and a reply record
  // carrying the code of the request.
  login.Set(u"no-such-account-here");
  password.Set(u"x");
  std::vector<uint8_t> reply;
  EXPECT_EQ(SendServiceRequest(kEnumEventIds, {&login, &password}, reply, 20s), 0u);
  EXPECT_EQ(GetFieldRecordCode(reply.data(), reply.size()), kEnumEventIds);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(notify.Next(), "STOPPING=1");
  EXPECT_EQ(test::WaitForExit(pid), 0);
  // By the time the process has exited with 0 the socket file must be gone.
  EXPECT_NE(access((scratch / "service.socket").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace qv
