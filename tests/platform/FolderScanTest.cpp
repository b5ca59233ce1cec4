/*
 * The tests fill scratch folders through real system calls, list them with FolderScan and compare
 * the records with what was written. ListAll carries most of them: it opens a scan, reads it to
 * the end and only then collects the notes about entries left out. DescribePath, which fills the
 * same kind of record for one path, is held to the listing's answers. The FAT test needs a mounted
 * loop image and skips where that cannot be had.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>

#include "platform/FolderScan.h"
#include "tests/support/Files.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// Keying the records by name frees the tests from the order the folder yields them in. The loop
// ends on the first result other than S_OK, so a failure midway looks like a short listing, which
// the size checks in the tests catch. `skipped` may be null.
std::map<std::string, FindData> ListAll(const std::string& folder,
                                        std::vector<std::string>* skipped) {
  FolderScan scan;
  EXPECT_EQ(scan.Open(folder), S_OK);
  std::map<std::string, FindData> found;
  FindData entry;
  while (scan.Next(entry) == S_OK) found[entry.cFileName] = entry;
  if (skipped) *skipped = scan.TakeSkipped();
  return found;
}

TEST(FolderScan, AttributeWordsOfTheKinds) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "plain", "12345");
  test::WriteFile(scratch / "locked", "");
  // Without write permission for anyone, the file gets the read-only word 0x1 in place of the
  // normal 0x80.
  chmod((scratch / "locked").c_str(), 0444);
  test::WriteFile(scratch / ".hidden", "");
  mkdir((scratch / "folder").c_str(), 0755);
  mkdir((scratch / ".git").c_str(), 0755);
  symlink("/", (scratch / "link").c_str());
  const auto found = ListAll(scratch.Path(), nullptr);
  // The words are those of Windows: 0x1 read-only, 0x10 folder, 0x80 normal, 0x400 reparse point.
  // The link points to the folder "/" yet has no 0x10, because the record describes the link
  // itself.
  const struct {
    const char* name;
    uint32_t word;
  } cases[] = {{"plain", 0x80},  {"locked", 0x1}, {".hidden", 0x80},
               {"folder", 0x10}, {".git", 0x10},  {"link", 0x400}};
  for (const auto& c : cases) {
    ASSERT_TRUE(found.count(c.name)) << c.name;
    EXPECT_EQ(found.at(c.name).dwFileAttributes, c.word) << c.name;
  }
  EXPECT_EQ(found.at("plain").nFileSizeLow, 5u);
  // Six entries were made and six are found, so "." and ".." must not come out of the scan.
  EXPECT_EQ(found.size(), 6u);
}

// A FAT stick keeps the hidden bit a Windows user set; a leading dot is no
// more than a name there too.
TEST(FolderScan, TheHiddenAttributeComesFromTheFatAttributes) {
  const test::LoopImage stick{"vfat", "QVSTICK", "1234ABCD"};
  if (const std::string reason = test::LoopMountSkipReason(stick); !reason.empty())
    GTEST_SKIP() << reason;
  const ScratchFolder scratch;
  const std::string image = scratch / "stick.img", folder = scratch / "mounted";
  mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(test::MakeImage(stick, image));
  // Each failing step returns its own number, so the value compared with 0 at the end tells which
  // step went wrong.
  const int result = test::RunWithPrivateMounts([&] {
    if (!test::MountOnLoop(image, folder)) return test::kNoMountNamespace;
    test::WriteFile(folder + "/plain.txt", "p");
    test::WriteFile(folder + "/secret.txt", "s");
    mkdir((folder + "/secret folder").c_str(), 0755);
    for (const char* name : {"/secret.txt", "/secret folder"}) {
      const int fd = open((folder + name).c_str(), O_RDONLY);
      uint32_t attributes = 0;
      if (fd < 0 || ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) != 0) return 1;
      // The bits are read first and written back with one added, so that the others the file
      // system holds, such as the folder bit, stay as they were.
      attributes |= ATTR_HIDDEN;
      if (ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &attributes) != 0) return 2;
      close(fd);
    }
    const auto found = ListAll(folder, nullptr);
    if (found.size() != 3) return 3;
    if (found.at("plain.txt").dwFileAttributes & kFileAttributeHidden) return 4;
    if (found.at("secret.txt").dwFileAttributes != kFileAttributeHidden) return 5;
    if (found.at("secret folder").dwFileAttributes != (0x10 | kFileAttributeHidden)) return 6;
    FindData described;
    if (DescribePath(folder + "/secret.txt", described) != S_OK ||
        described.dwFileAttributes != kFileAttributeHidden)
      return 7;
    return 0;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, 0);
}

TEST(FolderScan, LastWriteTimeIsAFileTimeToTheTenthOfAMicrosecond) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", "");
  // UTIME_OMIT leaves the access time alone. The 123456789 nanoseconds become 1234567 units of
  // 100, the last 89 being cut off, and the 1.7 billion seconds become 17'000'000'000'000'000
  // units.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123456789}};
  utimensat(AT_FDCWD, (scratch / "a").c_str(), times, 0);
  const auto found = ListAll(scratch.Path(), nullptr);
  EXPECT_EQ(found.at("a").ftLastWriteTime,
            116444736000000000ull + 17'000'000'000'000'000ull + 1234567);
}

// What tells a file written in place from the same file renamed over, or a
// change from a time set back: the inode and its change time.
TEST(FolderScan, TheRecordCarriesTheInodeAndItsChangeTime) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", "x");
  struct stat status {};
  // The status is taken after the last write, and nothing changes the file afterwards, so the
  // listing must show the same change time.
  ASSERT_EQ(lstat((scratch / "a").c_str(), &status), 0);
  const FindData listed = ListAll(scratch.Path(), nullptr).at("a");
  EXPECT_EQ(listed.nFileIndex, static_cast<uint64_t>(status.st_ino));
  EXPECT_EQ(listed.ftChangeTime, 116444736000000000ull +
                                     static_cast<uint64_t>(status.st_ctim.tv_sec) * 10'000'000 +
                                     static_cast<uint64_t>(status.st_ctim.tv_nsec) / 100);
  FindData described;
  ASSERT_EQ(DescribePath(scratch / "a", described), S_OK);
  EXPECT_EQ(described.nFileIndex, listed.nFileIndex);
  EXPECT_EQ(described.ftChangeTime, listed.ftChangeTime);
}

TEST(FolderScan, SpecialFilesAndBadNamesAreLeftOutAndNoted) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "kept", "");
  mkfifo((scratch / "fifo").c_str(), 0600);
  // The byte 0xFF never occurs in valid UTF-8. The note must spell it as the four characters \xFF,
  // which keeps the note itself readable text.
  test::WriteFile(scratch / "bad\xff name", "");
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = scratch / "sock";
  // A socket path must fit in sun_path. Under a long scratch path no socket is made, so the count
  // of notes below is a lower bound: two for the fifo and the bad name, three with the socket.
  if (socketPath.size() < sizeof address.sun_path) {
    socketPath.copy(address.sun_path, socketPath.size());
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  close(fd);
  std::vector<std::string> skipped;
  const auto found = ListAll(scratch.Path(), &skipped);
  EXPECT_EQ(found.size(), 1u);
  EXPECT_TRUE(found.count("kept"));
  bool badNameNoted = false;
  for (const auto& text : skipped) badNameNoted |= text.find("bad\\xFF name") != std::string::npos;
  EXPECT_TRUE(badNameNoted);
  EXPECT_GE(skipped.size(), 2u);
}

TEST(FolderScan, AFolderLinkIsNotListedThrough) {
  ScratchFolder scratch;
  mkdir((scratch / "real").c_str(), 0755);
  symlink((scratch / "real").c_str(), (scratch / "link").c_str());
  FolderScan scan;
  // 0x80070003 is the HRESULT form of the Windows error "path not found".
  EXPECT_EQ(scan.Open(scratch / "link"), static_cast<HRESULT>(0x80070003));
}

}  // namespace
}  // namespace qv
