// The LIST lines of FTP servers in their Unix and DOS forms, and the paths no
// command may carry.
#include <gtest/gtest.h>

#include <string>

#include "net/ftp/FtpListing.h"
#include "platform/FileTime.h"
#include "platform/FtpConnection.h"

namespace qv {
namespace {

// File times count steps of 100 nanoseconds, 10,000,000 to a second.
constexpr uint64_t kTicks = 10'000'000;

// 2026-12-16 12:00:00 UTC.
constexpr uint64_t kNow = kUnixEpochAsFileTime + uint64_t{1797422400} * kTicks;

uint64_t At(int64_t unixSeconds) {
  return kUnixEpochAsFileTime + static_cast<uint64_t>(unixSeconds) * kTicks;
}

TEST(FtpListing, LinesOfBothFormsGiveTheirEntries) {
  struct Case {
    const char* line;
    const char* name;
    bool folder;
    uint64_t size;
    uint64_t time;
  };
  // Folders report size 0 whatever the line says. A link is listed under its own name, without the
  // target. One blank ends the time, so a second one belongs to the name. The 01:05PM entry lies
  // 65 minutes after kNow but names its year, so it is not moved back.
  const Case cases[] = {
      {"-rw-r--r--    1 1000     1000         1234 Dec 16 11:58 a file.txt", "a file.txt", false,
       1234, At(1797422280)},
      {"drwxr-xr-x    2 0        0            4096 Mar 03  2021 sub", "sub", true, 0,
       At(1614729600)},
      // A date without its year that lies ahead is last year's.
      {"-rw-r--r--    1 ftp      ftp             5 Dec 20 10:00 old", "old", false, 5,
       At(1766224800)},
      {"-rw-r--r--    1 owner           9 Jan 01 00:00  lead blank", " lead blank", false, 9,
       At(1767225600)},
      {"lrwxrwxrwx    1 0 0 7 Dec 16 11:00 link -> target", "link", false, 7, At(1797418800)},
      {"12-16-26  11:58AM       <DIR>          My Folder", "My Folder", true, 0, At(1797422280)},
      {"12-16-26  01:05PM              5000000000 big.bin\r", "big.bin", false, 5000000000,
       At(1797426300)},
  };
  for (const Case& c : cases) {
    FindData found;
    ASSERT_TRUE(ParseFtpListLine(c.line, kNow, found)) << c.line;
    EXPECT_EQ(found.cFileName, c.name) << c.line;
    EXPECT_EQ(found.dwFileAttributes == kFileAttributeDirectory, c.folder) << c.line;
    // 5000000000 does not fit 32 bits: it is split into 1 and 705032704.
    EXPECT_EQ((uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow, c.size) << c.line;
    EXPECT_EQ(found.ftLastWriteTime, c.time) << c.line;
  }
}

TEST(FtpListing, OtherLinesAreNoEntries) {
  // The third line is a Unix line that stops before the name; the last has the DOS shape but no
  // valid date.
  for (const char* line : {"total 12", "", "-rw-r--r-- 1 a b 12 Dec 16 11:58", "garbage here now",
                           "99-99-99 nonsense <DIR> x"}) {
    FindData found;
    EXPECT_FALSE(ParseFtpListLine(line, kNow, found)) << line;
  }
}

TEST(FtpListing, PathsWithLineEndsOrZerosCannotBeSent) {
  EXPECT_TRUE(IsSendableFtpPath("/a b/c?*"));
  // A line end would close the command and start another, here DELE. The last path needs its
  // length of 4, or the string would stop at the zero.
  for (const std::string& path : {std::string("/a\r"), std::string("/a\nDELE /b"),
                                 std::string("/a\0b", 4)})
    EXPECT_FALSE(IsSendableFtpPath(path));
}

}  // namespace
}  // namespace qv
