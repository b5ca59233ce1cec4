// The program's word "service" in the foreground on scratch paths, told to
// stop as the service manager does.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "service/ConsoleClient.h"
#include "service/FieldRecord.h"
#include "service/RequestServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace qv {
namespace {

using namespace std::chrono_literals;

// The socket the service manager listens on for a service's state.
class NotifySocket {
 public:
  explicit NotifySocket(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~NotifySocket() { close(fd_); }
  bool IsBound() const { return bound_; }
  // The next message, waiting at most 20 seconds; empty when none came.
  std::string Next() {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1) return {};
    char text[512];
    const ssize_t got = recv(fd_, text, sizeof text, 0);
    return got > 0 ? std::string(text, static_cast<size_t>(got)) : std::string();
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// The exit code, or -1 when the process did not end within 40 seconds.
int WaitForExit(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + 40s;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ServiceRun, ServesUntilTerminatedAndTellsTheServiceManager) {
  test::ScratchFolder scratch;
  const test::ScopedEnvironment state("STATE_DIRECTORY", scratch / "state");
  const test::ScopedEnvironment socketPath("QUELVAR_SERVICE_SOCKET", scratch / "service.socket");
  const test::ScopedEnvironment notifyPath("NOTIFY_SOCKET", scratch / "notify");
  const test::ScopedEnvironment noManager("INVOCATION_ID", std::nullopt);
  NotifySocket notify(scratch / "notify");
  ASSERT_TRUE(notify.IsBound());

  const char* argv[] = {QUELVAR_BRINDLEVANE, "service", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, QUELVAR_BRINDLEVANE, nullptr, nullptr, const_cast<char**>(argv),
                        environ),
            0);
  const std::string ready = notify.Next();
  if (ready != "READY=1") {
    kill(pid, SIGKILL);
    WaitForExit(pid);
    FAIL() << "no READY=1 but '" << ready << "'";
  }

  StringOption login{u"-l"};
  StringOption password{u"-p"};
  login.Set(u"no-such-account-here");
  password.Set(u"x");
  std::vector<uint8_t> reply;
  EXPECT_EQ(SendServiceRequest(kEnumEventIds, {&login, &password}, reply, 20s), 0u);
  EXPECT_EQ(GetFieldRecordCode(reply.data(), reply.size()), kEnumEventIds);

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(notify.Next(), "STOPPING=1");
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_NE(access((scratch / "service.socket").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace qv
