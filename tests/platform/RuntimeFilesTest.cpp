/*
 * Checks the private files, locks, shared mappings, local sockets and runtime folder that
 * processes of one user share, using real files in a scratch folder. Most cases plant something
 * unsuitable, such as a link, a FIFO or a file with loose permissions, and expect a refusal that
 * leaves its target untouched. Cases about a second user need root: they fork a child that
 * switches to kOtherUser, and learn its result from an exit code or a pipe. Elsewhere both ends
 * live in one thread, so waits must have a time limit.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/FileLock.h"
#include "platform/LocalSocket.h"
#include "platform/RuntimeFile.h"
#include "platform/SharedFileMapping.h"
#include "platform/UserFolders.h"
#include "tests/support/AccessDenied.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnvironment;
using test::ScratchFolder;

using test::kAccessDenied;
// The tests that use this id run as root, which may give files away and take on another user's
// identity.
constexpr uid_t kOtherUser = 65534;

// lstat reports on a link itself and not on its target. A missing path gives 0, so a comparison
// with 0600 fails instead of passing by chance.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The planted things a runtime file must never be opened through.
void PlantIntruders(const ScratchFolder& scratch) {
  // The text "x" is the witness: if it is still there after a test, nothing was written or
  // truncated through "link". "dangling" does the same for creation, since an open that followed
  // it would make "missing".
  test::WriteFile(scratch / "target", "x");
  std::filesystem::create_symlink(scratch / "target", scratch / "link");
  std::filesystem::create_symlink(scratch / "missing", scratch / "dangling");
  std::filesystem::create_directory(scratch / "folder");
  // A FIFO opened for reading alone normally waits for a writer, so careless code would hang here.
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
}

TEST(RuntimeFiles, PrivateFilesAre0600AndNeverALinkOrSpecialFile) {
  ScratchFolder scratch;
  PlantIntruders(scratch);
  FileHandle fd = kNoFileHandle;
  ASSERT_EQ(OpenPrivateRuntimeFile(scratch / "new", fd), S_OK);
  CloseFileHandle(fd);
  EXPECT_EQ(ModeOf(scratch / "new"), 0600u);
  // A file that already exists with loose permissions is not refused when it is the user's own: it
  // is opened and narrowed from 0666 to 0600.
  test::WriteFile(scratch / "loose", "");
  chmod((scratch / "loose").c_str(), 0666);
  ASSERT_EQ(OpenPrivateRuntimeFile(scratch / "loose", fd), S_OK);
  CloseFileHandle(fd);
  EXPECT_EQ(ModeOf(scratch / "loose"), 0600u);

  // Both ways of opening must refuse each of these; the exact code is checked for the private open
  // of a link alone.
  for (const char* name : {"link", "dangling", "folder", "fifo"}) {
    EXPECT_NE(OpenPrivateRuntimeFile(scratch / name, fd), S_OK) << name;
    EXPECT_NE(OpenCommonLockFile(scratch / name, fd), S_OK) << name;
  }
  EXPECT_EQ(OpenPrivateRuntimeFile(scratch / "link", fd), kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(scratch / "missing"));
  EXPECT_EQ(test::ReadFile(scratch / "target"), "x");
}

TEST(RuntimeFiles, AnotherUsersFileIsPrivateToThemButMayBeACommonLock) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  ScratchFolder scratch;
  test::WriteFile(scratch / "theirs", "");
  ASSERT_EQ(chown((scratch / "theirs").c_str(), kOtherUser, kOtherUser), 0);
  FileHandle fd = kNoFileHandle;
  // The same file is refused as a private file and accepted as a common lock. Only the second use
  // allows for a file that another user made.
  EXPECT_EQ(OpenPrivateRuntimeFile(scratch / "theirs", fd), kAccessDenied);
  ASSERT_EQ(OpenCommonLockFile(scratch / "theirs", fd), S_OK);
  CloseFileHandle(fd);
}

// Both locks live in one process and still conflict, so ownership must go with each open file, as
// with flock, and not with the process, as with classic fcntl locks.
TEST(RuntimeFiles, LocksConflictBetweenHoldersAndGoWithTheirFile) {
  ScratchFolder scratch;
  const std::string path = scratch / "lock";
  FileLock first, second;
  ASSERT_EQ(first.OpenPrivate(path), S_OK);
  ASSERT_EQ(second.OpenPrivate(path), S_OK);
  EXPECT_TRUE(first.TryLock(LockMode::kShared));
  EXPECT_TRUE(second.TryLock(LockMode::kShared));
  // Going from shared to exclusive fails while the other holder shares the file; once that holder
  // closes, the same request succeeds.
  EXPECT_FALSE(second.TryLock(LockMode::kExclusive));
  first.Close();
  EXPECT_TRUE(second.TryLock(LockMode::kExclusive));
  ASSERT_EQ(first.OpenCommon(path), S_OK);
  EXPECT_FALSE(first.TryLock(LockMode::kShared));
  second.Unlock();
  EXPECT_TRUE(first.TryLock(LockMode::kShared));
  // A lock that was never opened reports failure, so a caller cannot take it for held.
  EXPECT_FALSE(FileLock().TryLock(LockMode::kShared));
}

TEST(RuntimeFiles, ARecursiveLockIsHeldUntilItsLastRelease) {
  ScratchFolder scratch;
  RecursiveFileLock lock;
  FileLock other;
  ASSERT_EQ(lock.Open(scratch / "lock"), S_OK);
  ASSERT_EQ(other.OpenPrivate(scratch / "lock"), S_OK);
  ASSERT_TRUE(lock.Acquire());
  ASSERT_TRUE(lock.Acquire());
  // Two acquires need two releases. This first one succeeds but only lowers the count, which the
  // other lock proves by still being shut out.
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(other.TryLock(LockMode::kExclusive));
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(lock.IsHeld());
  EXPECT_FALSE(lock.Release());  // a second release is harmless
  EXPECT_TRUE(other.TryLock(LockMode::kExclusive));
}

TEST(RuntimeFiles, TwoMappingsOfOneFileShareTheirBytes) {
  ScratchFolder scratch;
  const std::string path = scratch / "block";
  test::WriteFile(path, "ab");
  SharedFileMapping first, second;
  // Opening grows the two-byte file to the size asked for, keeps "ab" at the front and leaves
  // zeros behind it, so the last byte, 4095, reads 0 until it is written.
  ASSERT_EQ(first.Open(path, 4096), S_OK);
  ASSERT_EQ(second.Open(path, 4096), S_OK);
  EXPECT_EQ(std::filesystem::file_size(path), 4096u);
  EXPECT_EQ(first.Data()[0], 'a');
  EXPECT_EQ(first.Data()[4095], 0);
  first.Data()[4095] = 7;
  EXPECT_EQ(second.Data()[4095], 7);
  PlantIntruders(scratch);
  // Reopening a mapping on a refused path also gives up the old one: it ends closed, not still
  // showing "block".
  EXPECT_EQ(first.Open(scratch / "link", 16), kAccessDenied);
  EXPECT_FALSE(first.IsOpen());
}

TEST(RuntimeFiles, ASocketCarriesBytesBothWaysAndIsRemovedWithItsListener) {
  ScratchFolder scratch;
  const std::string path = scratch / "socket";
  LocalListener listener;
  ASSERT_EQ(listener.Listen(path), S_OK);
  EXPECT_EQ(ModeOf(path), 0600u);
  // A wait of 0 ms is a plain poll: nobody has connected yet.
  EXPECT_FALSE(listener.Wait(0ms));

  LocalConnection client, server;
  // Connecting succeeds before Accept is called because the kernel queues the connection, which
  // lets one thread play both ends.
  ASSERT_EQ(client.Connect(path), S_OK);
  EXPECT_TRUE(listener.Wait(1s));
  ASSERT_TRUE(listener.Accept(server));
  EXPECT_FALSE(listener.Accept(server));  // none waits any more
  uint8_t byte = 0;
  // With nothing sent, Receive gives up after its time limit and returns false; further down it
  // returns false for a closed peer as well.
  EXPECT_FALSE(server.Receive(byte, 10ms));
  ASSERT_TRUE(client.Send(1));
  ASSERT_TRUE(server.Receive(byte, 1s));
  EXPECT_EQ(byte, 1);
  ASSERT_TRUE(server.Send(9));
  ASSERT_TRUE(client.Receive(byte, 1s));
  EXPECT_EQ(byte, 9);
  server.Close();
  EXPECT_FALSE(client.Receive(byte, 1s));

  // A later listener replaces the socket an earlier one left behind.
  LocalListener later;
  // The first listener is still open here, yet its path is taken over. Its Close must then notice
  // that the socket file is no longer its own, or it would delete the one "later" listens on.
  ASSERT_EQ(later.Listen(path), S_OK);
  listener.Close();  // not its socket any more
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  later.Close();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
  EXPECT_NE(client.Connect(path), S_OK);
}

TEST(RuntimeFiles, SocketsAreNeverReachedThroughAnythingButAnOwnSocket) {
  ScratchFolder scratch;
  PlantIntruders(scratch);
  LocalListener listener;
  ASSERT_EQ(listener.Listen(scratch / "socket"), S_OK);
  // This link leads to a working socket of the same user, so the refusal can only come from its
  // being a link.
  std::filesystem::create_symlink(scratch / "socket", scratch / "socket-link");
  LocalConnection client;
  for (const char* name : {"target", "link", "socket-link", "folder", "fifo"}) {
    EXPECT_EQ(client.Connect(scratch / name), kAccessDenied) << name;
    // Listen replaces an old socket but must not clear away anything else that stands at the path.
    EXPECT_EQ(LocalListener().Listen(scratch / name), kAccessDenied) << name;
  }
  EXPECT_EQ(test::ReadFile(scratch / "target"), "x");
}

// Runs body in a child process as another user; its exit code.
int AsOtherUser(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // The group is changed first, since after giving up root's uid the child could no longer
    // change it. Setting the real, effective and saved ids together leaves no way back. Exit code
    // 90 keeps this failure apart from the codes of the bodies.
    if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
      _exit(90);
    // _exit ends the child on the spot. Returning would run the rest of the test a second time,
    // and exit would flush the child's copy of buffered output.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1, which no caller expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RuntimeFiles, BothEndsOfASocketDropAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchFolder scratch;
  // The other user needs search permission on the folder to reach the socket inside it.
  chmod(scratch.Path().c_str(), 0777);
  const std::string path = scratch / "socket";
  LocalListener listener;
  ASSERT_EQ(listener.Listen(path), S_OK);
  chmod(path.c_str(), 0666);  // so that the other user gets as far as the peer check

  // The other user's connection arrives and is closed unread.
  EXPECT_EQ(AsOtherUser([&] {
              // Raw socket calls are used because LocalConnection would itself refuse a server of
              // another user, and the listener's own check would not be reached.
              sockaddr_un address{};
              address.sun_family = AF_UNIX;
              std::strcpy(address.sun_path, path.c_str());
              const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
              if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
              const uint8_t byte = 1;
              return send(fd, &byte, 1, MSG_NOSIGNAL) == 1 ? 0 : 2;
            }),
            0);
  // The child has already exited, but its connection still waits in the queue. Accept takes it
  // out, sees the other uid and returns false; the poll after it shows that nothing is left
  // queued.
  ASSERT_TRUE(listener.Wait(1s));
  LocalConnection server;
  EXPECT_FALSE(listener.Accept(server));
  EXPECT_FALSE(listener.Wait(0ms));

  // A socket file of this user whose listener runs as another user is refused.
  const std::string theirs = scratch / "theirs";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, theirs.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // The order matters: bind runs as root, so the file belongs to this user, while listen runs
    // after the switch. Linux reports the credentials held at listen to whoever connects, so file
    // owner and peer differ.
    if (setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || listen(fd, 1) != 0) _exit(2);
    const char go = 1;
    (void)!write(ready[1], &go, 1);
    pause();
    _exit(0);
  }
  char go = 0;
  // Blocks until the child listens; an earlier connect could fail for lack of a listener instead
  // of for its user.
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  LocalConnection client;
  EXPECT_EQ(client.Connect(theirs), kAccessDenied);
  // The child sleeps in pause until it is killed, and waitpid then keeps it from staying behind as
  // a zombie.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST(RuntimeFiles, AListenerForEveryUserSaysWhoConnected) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchFolder scratch;
  // Search permission is enough here, as the socket itself is 0666 under kAnyUser.
  chmod(scratch.Path().c_str(), 0755);
  const std::string path = scratch / "socket";
  LocalListener listener;
  ASSERT_EQ(listener.Listen(path, SocketPeers::kAnyUser), S_OK);
  EXPECT_EQ(ModeOf(path), 0666u);

  // The other user trusts root's socket and root's server, and is served.
  EXPECT_EQ(AsOtherUser([&] {
              // Each step has its own exit code, 1 to 4, so a failure names the step.
              LocalConnection client;
              if (client.Connect(path, SocketPeers::kThisUserOrRoot) != S_OK) return 1;
              if (client.Peer().uid != 0) return 2;
              // Its own kind of connection trusts only its own user.
              LocalConnection plain;
              if (plain.Connect(path) != kAccessDenied) return 3;
              return client.Send(7) ? 0 : 4;
            }),
            0);
  ASSERT_TRUE(listener.Wait(1s));
  LocalConnection server;
  ASSERT_TRUE(listener.Accept(server));
  // The child is gone by now, yet its ids and the byte it sent can still be read: the kernel
  // recorded the ids for the connection and keeps unread data.
  EXPECT_EQ(server.Peer().uid, kOtherUser);
  EXPECT_EQ(server.Peer().gid, kOtherUser);
  EXPECT_NE(server.Peer().pid, 0);
  uint8_t byte = 0;
  EXPECT_TRUE(server.Receive(byte, 1s));
  EXPECT_EQ(byte, 7);
}

TEST(RuntimeFiles, TheRuntimeFolderIsXdgsOnlyWhenItIsThisUsersAlone) {
  ScratchFolder scratch;
  // TMPDIR points into the scratch folder, so the fallback lands there and not in the real
  // temporary folder.
  const ScopedEnvironment temp("TMPDIR", scratch / "tmp");
  std::filesystem::create_directories(scratch / "tmp");
  for (const char* name : {"private", "open"}) std::filesystem::create_directory(scratch / name);
  chmod((scratch / "private").c_str(), 0700);
  chmod((scratch / "open").c_str(), 0755);
  std::filesystem::create_directory_symlink(scratch / "private", scratch / "link");
  const std::string fallback = scratch / ("tmp/quelvar-" + std::to_string(geteuid()));

  // A trailing slash is dropped from an accepted path. Mode 0755, a link even to a good folder, a
  // missing folder, a relative path and an unset variable all lead to the fallback, which carries
  // the user's id.
  struct Case {
    std::optional<std::string> variable;
    std::string expected;
  } cases[] = {
      {scratch / "private", scratch / "private"},
      {scratch / "private/", scratch / "private"},
      {scratch / "open", fallback},
      {scratch / "link", fallback},
      {scratch / "missing", fallback},
      {"private", fallback},
      {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.variable);
    std::string path;
    ASSERT_EQ(UserRuntimeFolder(path), S_OK);
    EXPECT_EQ(path, c.expected) << c.variable.value_or("(unset)");
  }
}

}  // namespace
}  // namespace qv
