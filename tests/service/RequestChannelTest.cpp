/*
 * Drives both ends of a request channel over a real Unix socket in a scratch folder. A client
 * sends one request and waits; the server end reads it and then writes the answer, which goes back
 * to that client. The ends share a process or sit on two sides of a fork, so that peers can differ
 * in pid and uid. Raw connections write the two-byte length prefix by hand to send what IpcChannel
 * would refuse or complete.
 */
#include "service/RequestChannel.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "service/ServicePaths.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr uid_t kNobody = 65534;

// The body's result in a process of its own: the other end of the channel.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body) {
    pid_ = fork();
    // _exit skips the exit handlers and destructors copied from the parent, so the child neither
    // tears down the fixture nor runs on into further tests.
    if (pid_ == 0) _exit(body());
  }
  // The child's exit code; -1 when it did not end normally within the limit.
  int Wait(seconds limit = seconds(30)) {
    const auto end = Clock::now() + limit;
    int status = 0;
    // WNOHANG returns 0 while the child still runs. Past the limit the child is killed and then
    // reaped, so that it is not left behind as a zombie.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    // A child ended by a signal also gives -1, which no exit status can equal, as those lie
    // between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
};

// One exchange as a client; 0, else the step that failed.
int ClientExchange(const std::string& path, const std::vector<uint8_t>& request,
                   std::vector<uint8_t>* reply = nullptr) {
  std::unique_ptr<IpcChannel> channel;
  if (IpcChannel::Create(IpcChannel::Side::kClient, channel, path) != 0) return 1;
  if (channel->Write(request.data(), request.size()) != 0) return 2;
  std::vector<uint8_t> buffer(GetSharedPageSize());
  size_t received = 0;
  // For a single exchange, 20 seconds end before the 30 of ChildProcess::Wait, so a missing reply
  // shows as step 3 and not as a killed child.
  if (channel->Read(buffer.data(), buffer.size(), received, seconds(20)) != 0) return 3;
  buffer.resize(received);
  if (reply) *reply = buffer;
  return 0;
}

class RequestChannel : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IpcChannel::Create(IpcChannel::Side::kServer, server_, path_), 0u);
  }

  // The next request, waiting at most `wait`.
  uint32_t ReadRequest(std::vector<uint8_t>& request, PeerCredentials* caller = nullptr,
                       milliseconds wait = seconds(20)) {
    request.assign(GetSharedPageSize(), 0);
    // Starting from 0, a failed read that reports no bytes leaves the request empty.
    size_t received = 0;
    const uint32_t result = server_->Read(request.data(), request.size(), received, wait, caller);
    request.resize(received);
    return result;
  }

  // Members are destroyed in reverse order, so the server end goes before the folder that holds
  // its socket.
  test::ScratchFolder scratch_;
  std::string path_ = scratch_ / "channel.socket";
  std::unique_ptr<IpcChannel> server_;
};

TEST_F(RequestChannel, APageLessTwoBytesPassesAndOneByteMoreDoesNot) {
  const size_t page = GetSharedPageSize();
  // The two bytes left over match the length prefix: with a page of 4096 bytes, 4094 would pass
  // and 4095 be refused.
  const std::vector<uint8_t> largest(page - 2, 0x5A);
  ChildProcess client([&] {
    std::vector<uint8_t> reply;
    // Codes 1 to 3 come from ClientExchange and the child's own checks start at 10, so the exit
    // code tells which step failed.
    if (const int failed = ClientExchange(path_, largest, &reply)) return failed;
    if (reply != std::vector<uint8_t>{'o', 'k'}) return 10;
    std::unique_ptr<IpcChannel> channel;
    if (IpcChannel::Create(IpcChannel::Side::kClient, channel, path_) != 0) return 11;
    const std::vector<uint8_t> tooLarge(page - 1, 1);
    if (channel->Write(tooLarge.data(), tooLarge.size()) != kChannelTooLarge) return 12;
    channel->Close();
    return ClientExchange(path_, {1, 2, 3}) == 0 ? 0 : 13;
  });
  std::vector<uint8_t> request;
  PeerCredentials caller;
  ASSERT_EQ(ReadRequest(request, &caller), 0u);
  EXPECT_EQ(request, largest);
  EXPECT_EQ(caller.uid, geteuid());
  EXPECT_NE(caller.pid, getpid());
  const uint8_t ok[] = {'o', 'k'};
  EXPECT_EQ(server_->Write(ok, 2), 0u);
  // The oversized message never left the client; the next exchange works.
  ASSERT_EQ(ReadRequest(request), 0u);
  EXPECT_EQ(request, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(server_->Write(ok, 2), 0u);
  EXPECT_EQ(client.Wait(), 0);
}

TEST_F(RequestChannel, TheServerReadsNothingPastALengthThatDoesNotFitAndStillAnswers) {
  LocalConnection raw;
  ASSERT_EQ(raw.Connect(path_), S_OK);
  // A length of 65535 followed by two stray bytes. The read must fail on the length alone, yet
  // leave the connection open for the answer.
  const uint8_t header[] = {0xFF, 0xFF, 'x', 'y'};
  ASSERT_TRUE(raw.SendAll(header, sizeof header, seconds(5)));
  std::vector<uint8_t> request;
  EXPECT_EQ(ReadRequest(request), kChannelTooLarge);
  const uint8_t answer[] = {7};
  EXPECT_EQ(server_->Write(answer, 1), 0u);
  uint8_t reply[3] = {};
  size_t got = 0;
  // A stream may deliver the reply in pieces. The three bytes are the length 1, low byte first,
  // and then the answer's single byte.
  while (got < 3) {
    const long part = raw.ReceiveSome(reply + got, 3 - got, seconds(10));
    ASSERT_GT(part, 0);
    got += static_cast<size_t>(part);
  }
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 0);
  EXPECT_EQ(reply[2], 7);
}

TEST_F(RequestChannel, AClientWithoutAnAnswerInTimeGetsFive) {
  std::unique_ptr<IpcChannel> client;
  ASSERT_EQ(IpcChannel::Create(IpcChannel::Side::kClient, client, path_), 0u);
  const uint8_t request[] = {1};
  ASSERT_EQ(client->Write(request, 1), 0u);
  std::vector<uint8_t> taken;
  // The server takes the request but writes nothing, so what runs out below is the client's wait
  // for an answer.
  ASSERT_EQ(ReadRequest(taken), 0u);
  uint8_t reply[16];
  size_t received = 0;
  const auto start = Clock::now();
  EXPECT_EQ(client->Read(reply, sizeof reply, received, milliseconds(300)), kChannelFailed);
  EXPECT_GE(Clock::now() - start, milliseconds(300));
  EXPECT_EQ(client->Close(), 0u);
  EXPECT_EQ(client->Write(request, 1), kChannelClosed);
}

TEST_F(RequestChannel, CancelEndsAPendingReadAtOnce) {
  auto reading = std::async(std::launch::async, [&] {
    std::vector<uint8_t> request;
    return ReadRequest(request, nullptr, kWaitForever);
  });
  // Yielding does not guarantee that the read has begun, so Cancel must also end a read that
  // starts just after it.
  std::this_thread::yield();
  const auto start = Clock::now();
  EXPECT_EQ(server_->Cancel(), 0u);
  ASSERT_EQ(reading.wait_for(seconds(10)), std::future_status::ready);
  EXPECT_EQ(reading.get(), kChannelFailed);
  EXPECT_LT(Clock::now() - start, seconds(5));
  EXPECT_EQ(server_->Close(), 0u);
  EXPECT_EQ(server_->Cancel(), kChannelClosed);
  std::vector<uint8_t> request;
  EXPECT_EQ(ReadRequest(request), kChannelClosed);
}

TEST_F(RequestChannel, AnyUserMayConnectToTheSocket) {
  struct stat info {};
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // On Linux, connecting to a Unix socket needs write permission on it, hence 0666. The mask also
  // covers the setuid, setgid and sticky bits, which must be clear.
  EXPECT_EQ(info.st_mode & 07777, 0666u);
}

TEST_F(RequestChannel, AClientOfAnotherUserIsToldApart) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a client as another user";
  // The other user needs search permission on the folder to reach the socket inside it.
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  ChildProcess client([&] {
    // The group goes first, because a process that has given up root may no longer change it.
    // Setting the saved ids too leaves no way back to root.
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      return 20;
    return ClientExchange(path_, {9});
  });
  std::vector<uint8_t> request;
  PeerCredentials caller;
  ASSERT_EQ(ReadRequest(request, &caller), 0u);
  EXPECT_EQ(caller.uid, kNobody);
  EXPECT_EQ(caller.gid, kNobody);
  const uint8_t ok[] = {0};
  EXPECT_EQ(server_->Write(ok, 1), 0u);
  EXPECT_EQ(client.Wait(), 0);
}

TEST(RequestChannelClient, TalksToNoServerOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a server as another user";
  test::ScratchFolder scratch;
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0777), 0);
  const std::string path = scratch / "other.socket";
  int ready[2], tried[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(tried), 0);
  ChildProcess server([&] {
    // If the child kept its own copy of the write end, its read below would never see the end of
    // the pipe.
    close(tried[1]);
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      return 20;
    std::unique_ptr<IpcChannel> channel;
    if (IpcChannel::Create(IpcChannel::Side::kServer, channel, path) != 0) return 21;
    if (write(ready[1], "r", 1) != 1) return 22;
    // Listening until the client has tried: its end of the pipe closes then.
    char end = 0;
    return read(tried[0], &end, 1) == 0 ? 0 : 23;
  });
  close(tried[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  std::unique_ptr<IpcChannel> channel;
  // The byte from the pipe proves that the server is already listening, so this failure is about
  // the server's owner and not a missing socket.
  EXPECT_EQ(IpcChannel::Create(IpcChannel::Side::kClient, channel, path), kWin32AccessDenied);
  close(tried[1]);
  EXPECT_EQ(server.Wait(), 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(RequestChannel, AStalledClientIsDroppedWhileAnotherIsServed) {
  LocalConnection stalled;
  ASSERT_EQ(stalled.Connect(path_), S_OK);
  // One byte of the two-byte length: the server cannot even know yet how much is to come.
  const uint8_t half[] = {4};
  ASSERT_TRUE(stalled.SendAll(half, 1, seconds(5)));
  const auto connected = Clock::now();

  auto serving = std::async(std::launch::async, [&] {
    std::vector<uint8_t> request;
    if (ReadRequest(request) != 0 || request != std::vector<uint8_t>{1}) return false;
    const uint8_t ok[] = {2};
    if (server_->Write(ok, 1) != 0) return false;
    // Keeps serving until the stalled client's deadline has passed.
    return ReadRequest(request, nullptr, kRequestDeadline + seconds(3)) == kChannelFailed;
  });
  std::vector<uint8_t> reply;
  EXPECT_EQ(ClientExchange(path_, {1}, &reply), 0);
  EXPECT_EQ(reply, std::vector<uint8_t>{2});
  // Finishing before the deadline shows that the second client did not have to wait for the
  // stalled one to be dropped.
  EXPECT_LT(Clock::now() - connected, kRequestDeadline);

  uint8_t byte = 0;
  EXPECT_EQ(stalled.ReceiveSome(&byte, 1, seconds(20)), 0);  // closed by the server
  const auto dropped = Clock::now() - connected;
  // The clock was read after connecting and sending, so the server's deadline may have started
  // slightly earlier; the 100 ms allow for that.
  EXPECT_GE(dropped, kRequestDeadline - milliseconds(100));
  EXPECT_LT(dropped, kRequestDeadline + seconds(3));
  EXPECT_TRUE(serving.get());
}

TEST_F(RequestChannel, UsersTakeTurns) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a client as another user";
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  // Three whole requests of this user are in before the other user's one.
  std::vector<std::unique_ptr<LocalConnection>> mine;
  for (uint8_t i = 1; i <= 3; ++i) {
    mine.push_back(std::make_unique<LocalConnection>());
    ASSERT_EQ(mine.back()->Connect(path_), S_OK);
    const uint8_t request[] = {1, 0, i};
    ASSERT_TRUE(mine.back()->SendAll(request, sizeof request, seconds(5)));
  }
  int sent[2];
  ASSERT_EQ(pipe(sent), 0);
  ChildProcess other([&] {
    close(sent[0]);
    if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0)
      return 20;
    LocalConnection connection;
    // The child is no longer root but the server is, so root has to be accepted as the peer.
    if (connection.Connect(path_, SocketPeers::kThisUserOrRoot) != S_OK) return 21;
    const uint8_t request[] = {1, 0, 9};
    if (!connection.SendAll(request, sizeof request, seconds(5))) return 22;
    const uint8_t done = 1;
    if (write(sent[1], &done, 1) != 1) return 23;
    uint8_t byte = 0;
    return connection.ReceiveSome(&byte, 1, seconds(20)) == 1 ? 0 : 24;
  });
  close(sent[1]);
  uint8_t done = 0;
  // Serving starts only after the other user's request is sent, so all four are there to choose
  // from.
  ASSERT_EQ(read(sent[0], &done, 1), 1);
  close(sent[0]);

  std::vector<uint8_t> order;
  for (int served = 0; served < 4; ++served) {
    std::vector<uint8_t> request;
    ASSERT_EQ(ReadRequest(request), 0u);
    ASSERT_EQ(request.size(), 1u);
    order.push_back(request[0]);
    const uint8_t ok[] = {0};
    EXPECT_EQ(server_->Write(ok, 1), 0u);
  }
  // Plain arrival order would give 1, 2, 3, 9. Taking turns puts the other user's only request
  // after the first one, and then the rest follow in order.
  EXPECT_EQ(order, (std::vector<uint8_t>{1, 9, 2, 3}));
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(RequestChannel, AUserHasAtMostFourConnectionsOpen) {
  std::vector<std::unique_ptr<LocalConnection>> open;
  for (size_t i = 0; i < kConnectionsPerUser + 1; ++i) {
    open.push_back(std::make_unique<LocalConnection>());
    ASSERT_EQ(open.back()->Connect(path_), S_OK);
  }
  auto serving = std::async(std::launch::async, [&] {
    std::vector<uint8_t> request;
    return ReadRequest(request, nullptr, seconds(3));
  });
  // The fifth is closed at once; the four others wait for their deadline.
  uint8_t byte = 0;
  const auto start = Clock::now();
  EXPECT_EQ(open.back()->ReceiveSome(&byte, 1, seconds(10)), 0);
  EXPECT_LT(Clock::now() - start, seconds(2));
  // ReceiveSome gives 0 for a closed connection; -1 without waiting means that nothing came and
  // the connection is still open.
  for (size_t i = 0; i < kConnectionsPerUser; ++i)
    EXPECT_EQ(open[i]->ReceiveSome(&byte, 1, milliseconds(0)), -1) << i;
  EXPECT_EQ(serving.get(), kChannelFailed);
}

// In a mount namespace of its own, with a scratch /run.
TEST(RequestChannelServer, MakesItsFolderRootsAndEveryonesSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make the service's folder below /run";
  const int result = test::RunWithPrivateMounts([] {
    // The empty tmpfs hides the real /run inside this namespace only, so the folder below it can
    // be made and removed freely.
    if (mount("none", "/run", "tmpfs", 0, "mode=0755") != 0) return test::kNoMountNamespace;
    unsetenv("QUELVAR_SERVICE_SOCKET");
    const std::string path = ServiceSocketPath();
    if (path != "/run/brindlevane/__DrevlanBrindlevaneSH") return 1;
    // Someone else's folder, or a link in its place, is not used.
    if (symlink("elsewhere", "/run/brindlevane") != 0) return 2;
    std::unique_ptr<IpcChannel> channel;
    if (IpcChannel::Create(IpcChannel::Side::kServer, channel, path) != kWin32AccessDenied) return 3;
    // Each obstacle is cleared before the next attempt, so that every refusal has a single cause.
    unlink("/run/brindlevane");
    if (mkdir("/run/brindlevane", 0777) != 0 || chown("/run/brindlevane", kNobody, kNobody) != 0)
      return 4;
    if (IpcChannel::Create(IpcChannel::Side::kServer, channel, path) != kWin32AccessDenied) return 5;
    rmdir("/run/brindlevane");
    // With nothing in the way, the server makes the folder itself: root's and 0755, so others can
    // reach the socket but not replace it.
    if (IpcChannel::Create(IpcChannel::Side::kServer, channel, path) != 0) return 6;
    struct stat folder {}, socketFile {};
    if (lstat("/run/brindlevane", &folder) != 0 || lstat(path.c_str(), &socketFile) != 0) return 7;
    if ((folder.st_mode & 07777) != 0755 || folder.st_uid != 0) return 8;
    if (!S_ISSOCK(socketFile.st_mode) || (socketFile.st_mode & 07777) != 0666) return 9;
    return 0;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "no private mount namespace";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace qv
