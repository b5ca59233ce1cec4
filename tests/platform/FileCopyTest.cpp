/*
 * Copies files, links and special files between names in a scratch folder and checks both the
 * result code and what is left on disk. Progress objects watch a copy, stop it or disturb its
 * source, and a write hook makes the disk seem full. The shared rule is that a failed copy leaves
 * no target behind, unless the target was there before, in which case it stays untouched.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/FileCopy.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// These are Win32 codes under 0x80070000: 0x20 is 32, 0x4D3 is 1235 and 0x70 is 112, the code that
// ENOSPC maps to.
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);
constexpr HRESULT kRequestAborted = static_cast<HRESULT>(0x800704D3);
constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);

using qv::test::PathExists;

// Keeps each reported position and asks for a stop once the limit is reached.
struct StopAfter final : FileCopyProgress {
  explicit StopAfter(uint64_t bytes) : limit(bytes) {}
  bool OnCopyProgress(uint64_t total, uint64_t done) override {
    reports.push_back(done);
    lastTotal = total;
    // True stops the copy, so a limit of 1 MiB ends it at the first report at or past that point.
    return done >= limit;
  }
  uint64_t limit;
  uint64_t lastTotal = 0;
  std::vector<uint64_t> reports;
};

TEST(FileCopy, CopiesBytesModeAndNanosecondTimes) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", std::string(300000, 'x'));
  chmod((scratch / "a").c_str(), 0640);
  // The first entry is the access time, the second the modification time. The odd nanoseconds
  // would show a copy that rounds to microseconds.
  const struct timespec times[2] = {{1000, 123456789}, {2000, 987654321}};
  utimensat(AT_FDCWD, (scratch / "a").c_str(), times, 0);
  ASSERT_EQ(CopyFileToNew(scratch / "a", scratch / "b"), S_OK);
  struct stat info {};
  ASSERT_EQ(stat((scratch / "b").c_str(), &info), 0);
  EXPECT_EQ(test::ReadFile(scratch / "b"), std::string(300000, 'x'));
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 2000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 987654321);
}

TEST(FileCopy, ReportsEveryStepAndTheEnd) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", std::string(3 << 20, 'y'));
  // No file reaches this limit, so the object only records.
  StopAfter never(~0ull);
  FileCopyOptions options;
  options.progress = &never;
  ASSERT_EQ(CopyFileToNew(scratch / "a", scratch / "b", options), S_OK);
  ASSERT_FALSE(never.reports.empty());
  // The last report must stand at the full size, 3 MiB, so a caller's progress display can reach
  // its end.
  EXPECT_EQ(never.reports.back(), uint64_t{3 << 20});
  EXPECT_EQ(never.lastTotal, uint64_t{3 << 20});
  for (size_t i = 1; i < never.reports.size(); ++i)
    EXPECT_GT(never.reports[i] - never.reports[i - 1], 0u);
}

TEST(FileCopy, AnExistingTargetIsNeverOpenedNorRemoved) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", "new");
  test::WriteFile(scratch / "b", "someone else's");
  // The copy must fail on the name alone, and its clean-up must not remove a file it did not make.
  EXPECT_EQ(CopyFileToNew(scratch / "a", scratch / "b"), HResultFromErrno(EEXIST));
  EXPECT_EQ(test::ReadFile(scratch / "b"), "someone else's");
}

TEST(FileCopy, CancelRemovesThePartialFile) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", std::string(4 << 20, 'z'));
  StopAfter stop(1 << 20);
  FileCopyOptions options;
  options.progress = &stop;
  // The stop comes when part of the target may already be written, so the missing file below shows
  // that it was removed.
  EXPECT_EQ(CopyFileToNew(scratch / "a", scratch / "b", options), kRequestAborted);
  EXPECT_FALSE(PathExists(scratch / "b"));
}

int DiskFullAfterFirstMegabyte(uint64_t offset, uint64_t) {
  // Lets the first MiB through, so the 3 MiB copy fails midway with a partial target to clean up.
  return offset >= (1 << 20) ? ENOSPC : 0;
}

TEST(FileCopy, DiskFullRemovesThePartialFile) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", std::string(3 << 20, 'q'));
  SetFileCopyWriteHookForTests(DiskFullAfterFirstMegabyte);
  const HRESULT hr = CopyFileToNew(scratch / "a", scratch / "b");
  SetFileCopyWriteHookForTests(nullptr);
  EXPECT_EQ(hr, kDiskFull);
  EXPECT_FALSE(PathExists(scratch / "b"));
}

// Writes to the source while the copy runs, from its progress.
struct ChangeSource final : FileCopyProgress {
  std::string path;
  bool OnCopyProgress(uint64_t, uint64_t) override {
    test::WriteFile(path, "changed");
    // False lets the copy go on, so it has to notice the changed source by itself.
    return false;
  }
};

TEST(FileCopy, ASourceChangedDuringTheCopyFailsIt) {
  ScratchFolder scratch;
  test::WriteFile(scratch / "a", std::string(2 << 20, 'c'));
  ChangeSource change;
  change.path = scratch / "a";
  FileCopyOptions options;
  options.progress = &change;
  EXPECT_EQ(CopyFileToNew(scratch / "a", scratch / "b", options), kSharingViolation);
  EXPECT_FALSE(PathExists(scratch / "b"));
}

TEST(FileCopy, HolesStayHoles) {
  ScratchFolder scratch;
  const std::string source = scratch / "sparse";
  test::WriteFile(source, "");
  // Growing an empty file this way allocates no data: all 5 GiB are one hole.
  ASSERT_EQ(truncate(source.c_str(), 5ll << 30), 0);
  {
    // Mode "r+" keeps the size, where "w" would cut the file to nothing. The text lands at 1 GiB,
    // with holes on both sides.
    FILE* file = fopen(source.c_str(), "r+");
    fseek(file, 1 << 30, SEEK_SET);
    fputs("data in the middle", file);
    fclose(file);
  }
  ASSERT_EQ(CopyFileToNew(source, scratch / "copy"), S_OK);
  struct stat info {};
  ASSERT_EQ(stat((scratch / "copy").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 5ll << 30);
  // st_blocks counts units of 512 bytes. A copy that wrote out the zeros would take about 5 GiB,
  // far above these 16 MiB.
  EXPECT_LT(info.st_blocks * 512, 16ll << 20);
  FILE* file = fopen((scratch / "copy").c_str(), "r");
  fseek(file, 1 << 30, SEEK_SET);
  // Room for the 18 characters and the zero that ends them.
  char text[19] = {};
  ASSERT_EQ(fread(text, 1, 18, file), 18u);
  fclose(file);
  EXPECT_STREQ(text, "data in the middle");
}

TEST(FileCopy, ALinkIsCopiedAsALink) {
  ScratchFolder scratch;
  mkdir((scratch / "outside").c_str(), 0755);
  ASSERT_EQ(symlink((scratch / "outside").c_str(), (scratch / "link").c_str()), 0);
  ASSERT_EQ(CopyFileToNew(scratch / "link", scratch / "copy"), S_OK);
  char target[4096] = {};
  // readlink adds no final zero, so one byte of the zeroed buffer is held back for it.
  ASSERT_GT(readlink((scratch / "copy").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), scratch / "outside");
}

TEST(FileCopy, AFifoIsNeverOpened) {
  ScratchFolder scratch;
  ASSERT_EQ(mkfifo((scratch / "fifo").c_str(), 0600), 0);
  // Opening a FIFO to read blocks until a writer comes, so a copy that opened it would hang here
  // instead of answering.
  EXPECT_EQ(CopyFileToNew(scratch / "fifo", scratch / "copy"),
            HResultFromWin32(kWin32NotSupported));
  EXPECT_FALSE(PathExists(scratch / "copy"));
}

}  // namespace
}  // namespace qv
