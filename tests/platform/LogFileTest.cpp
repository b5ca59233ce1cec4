// Log files: lines appended whole, the in-place cut at a line end once the
// file reaches its limit, and lines dropped while another process holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/LogFile.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

// Ten bytes each.
std::string Lines(int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) text += "line-00" + std::to_string(n) + "\r\n";
  return text;
}

TEST(LogFile, AFileAtItsLimitIsCutAtTheFirstLineEndPastAFifthOfTheLimit) {
  const struct {
    const char* name;
    int linesBefore;
    uint64_t limit;
    std::string after;
  } cases[] = {
      {"under the limit", 3, 41, Lines(1, 4)},
      {"exactly at the limit", 3, 40, Lines(2, 4)},
      {"far over the limit", 5, 25, Lines(6, 6)},
      // The only line end past the start is before it: nothing to cut at.
      {"no line end past the start", 1, 1, Lines(1, 2)},
  };
  for (const auto& c : cases) {
    test::ScratchFolder scratch;
    const std::string path = scratch / "default.log";
    test::WriteFile(path, Lines(1, c.linesBefore));
    const std::string line = Lines(c.linesBefore + 1, c.linesBefore + 1);
    ASSERT_TRUE(AppendLogLine(path, line, c.limit)) << c.name;
    EXPECT_EQ(test::ReadFile(path), c.after) << c.name;
  }
}

TEST(LogFile, ANewFileIsNeverCut) {
  test::ScratchFolder scratch;
  const std::string path = scratch / "default.log";
  ASSERT_TRUE(AppendLogLine(path, Lines(1, 3), 5));
  EXPECT_EQ(test::ReadFile(path), Lines(1, 3));
  ASSERT_TRUE(AppendLogLine(path, Lines(4, 4), 5));
  EXPECT_EQ(test::ReadFile(path), "");  // the next write cuts after its own line end
}

TEST(LogFile, ALineIsDroppedWhileAnotherProcessHoldsTheFile) {
  test::ScratchFolder scratch;
  const std::string path = scratch / "default.log";
  test::WriteFile(path, Lines(1, 1));
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t helper = fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    char byte = locked ? 'y' : 'n';
    if (write(held[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(2);
    _exit(locked ? 0 : 1);
  }
  char answer = 0;
  ASSERT_EQ(read(held[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  EXPECT_FALSE(AppendLogLine(path, Lines(2, 2), 1000));
  const char go = 'g';
  ASSERT_EQ(write(release[1], &go, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(helper, &status, 0), helper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {held[0], held[1], release[0], release[1]}) close(fd);

  EXPECT_EQ(test::ReadFile(path), Lines(1, 1));
  ASSERT_TRUE(AppendLogLine(path, Lines(2, 2), 1000));
  EXPECT_EQ(test::ReadFile(path), Lines(1, 2));
}

TEST(LogFile, AMissingFolderOrALinkInThePlaceOfTheFileWritesNothing) {
  test::ScratchFolder scratch;
  EXPECT_FALSE(AppendLogLine(scratch / "missing/default.log", "x\r\n", 100));
  test::WriteFile(scratch / "target", "kept");
  ASSERT_EQ(symlink((scratch / "target").c_str(), (scratch / "default.log").c_str()), 0);
  EXPECT_FALSE(AppendLogLine(scratch / "default.log", "x\r\n", 100));
  EXPECT_EQ(test::ReadFile(scratch / "target"), "kept");
}

}  // namespace
}  // namespace qv
