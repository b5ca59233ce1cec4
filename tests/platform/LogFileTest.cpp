// Log files: lines appended whole, the in-place cut at a line end once the
// file reaches its limit, and lines dropped while another process holds it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/LogFile.h"
#include "tests/support/Files.h"
#include "tests/support/LockingProcess.h"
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
  {
    const test::LockingProcess other(path);
    ASSERT_TRUE(other.Holds());
    EXPECT_FALSE(AppendLogLine(path, Lines(2, 2), 1000));
  }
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
