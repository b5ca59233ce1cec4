// A job whose folder R lies on a volume that keeps times in whole seconds (an
// ext2 image with 128-byte inodes, VolumeRunSupport.h), beside L on the
// scratch folder, which keeps the kernel's nanoseconds: the two compare at
// R's step, and a change R's times cannot show is told by its content.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>

#include "tests/engine/VolumeRunSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace qv::test {
namespace {

const LoopImage kExt2 = kStickImages[1].first;

// Runs `checks` on a job over the folder L and R on a fresh ext2 image whose
// inodes keep whole seconds only.
void OnWholeSecondsFolder(const std::function<void(FolderRun&)>& checks) {
  OnVolumeFolder(
      kExt2,
      [](const std::string& image) {
        return RunProgram({"mkfs.ext2", "-q", "-F", "-I", "128", image, "8192"}) == 0;
      },
      checks);
}

// L's times within a second, which R cannot keep.
void PutAt(const std::string& file, const std::string& bytes, timespec time) {
  WriteFile(file, bytes);
  const timespec times[2] = {{0, UTIME_OMIT}, time};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Recent enough that a change right after a run that begins within the
// next 0.9 s may keep R's whole second, old enough that L's nanoseconds
// would show one.
timespec ATenthOfASecondAgo() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_nsec >= 100'000'000 ? timespec{now.tv_sec, now.tv_nsec - 100'000'000}
                                    : timespec{now.tv_sec - 1, now.tv_nsec + 900'000'000};
}

TEST(TwoFoldersOnWholeSeconds, FilesCopiedThereStayAlikeWithTheirSecondsCut) {
  OnWholeSecondsFolder([](FolderRun& run) {
    PutAt(run.L("a.txt"), "a", {1'700'000'001, 987'654'321});
    PutAt(run.L("b.txt"), "bb", {1'700'000'002, 987'654'321});
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{}) << run.AllLines();
    for (int again = 0; again < 2; ++again) {
      ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
      EXPECT_FALSE(run.AnyLineHas("Copying")) << run.AllLines();
      EXPECT_TRUE(run.AnyLineHas(" 0 deleted, 0 conflicts, 0 errors")) << run.AllLines();
    }
  });
}

// Rewritten to its size right after the run that copied it there, within
// the second its time names: neither its size nor its time shows the change,
// and the content read on both sides tells it.
TEST(TwoFoldersOnWholeSeconds, AChangeRightAfterARunWithinTheSecondOfItsTimeIsCarried) {
  OnWholeSecondsFolder([](FolderRun& run) {
    PutAt(run.L("a.txt"), "version 1", ATenthOfASecondAgo());
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    struct stat copied {};
    ASSERT_EQ(stat(run.R("a.txt").c_str(), &copied), 0);
    WriteFile(run.R("a.txt"), "version 2");
    const timespec times[2] = {{0, UTIME_OMIT}, copied.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, run.R("a.txt").c_str(), times, 0), 0);
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_EQ(ReadFile(run.L("a.txt")), "version 2") << run.AllLines();
    EXPECT_EQ(VersionsIn(run.L()), (FolderContents{{"a.txt", "version 1"}}));
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_FALSE(run.AnyLineHas("Copying")) << run.AllLines();
  });
}

}  // namespace
}  // namespace qv::test
