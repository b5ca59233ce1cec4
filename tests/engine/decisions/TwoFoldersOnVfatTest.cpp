// A job whose folder R lies on a FAT volume (an image mounted on a loop
// device, in a child with its own mount namespace): names differing only in case are one
// item there, and FAT's two-second times do not make unchanged files differ.
// The child runs the job and checks; its failures are printed by the child
// and reported here through its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/FolderRun.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A child that did not come back in time ends by SIGALRM.
constexpr unsigned kChildSeconds = 180;

const LoopImage kFat = kStickImages[0].first;

// Runs `checks` on a job over the folder L and R on a fresh FAT image;
// skips where the image cannot be mounted.
void OnFatFolder(const std::function<void(FolderRun&)>& checks) {
  if (const std::string reason = LoopMountSkipReason(kFat); !reason.empty())
    GTEST_SKIP() << "no FAT folder here: " << reason;
  ScratchFolder scratch;
  // R is a folder on the volume, as a job's folder on a stick would be.
  const std::string image = scratch / "fat.img", left = scratch / "L", mount = scratch / "fat";
  const std::string right = mount + "/R";
  fs::create_directories(left);
  fs::create_directories(mount);
  ASSERT_TRUE(MakeImage(kFat, image));
  const int status = RunWithPrivateMounts([&] {
    alarm(kChildSeconds);
    if (!MountOnLoop(image, mount)) return kNoMountNamespace;
    fs::create_directories(right);
    {
      EnglishTexts texts;
      ScopedErrorContext errors;
      FolderRun run({left, right});
      run.IgnoreWarnings();
      checks(run);
      EXPECT_FALSE(errors.HasError()) << testing::PrintToString(errors.ErrorTexts());
    }
    Unmount(mount);
    return testing::Test::HasFailure() ? 1 : 0;
  });
  if (status == kNoMountNamespace) GTEST_SKIP() << "the FAT image could not be mounted here";
  EXPECT_EQ(status, 0) << "the run on the FAT folder failed (its failures are printed above)";
}

TEST(TwoFoldersOnFat, UnchangedFilesStayAlikeWithTwoSecondTimes) {
  OnFatFolder([](FolderRun& run) {
    Put(run.L(), {{"a.txt", "a"}, {"b.txt", "b"}}, kBaseTime + 1);  // an odd second
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{}) << run.AllLines();
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_FALSE(run.AnyLineHas("Copying")) << run.AllLines();
    EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{}) << run.AllLines();
  });
}

TEST(TwoFoldersOnFat, ACaseOnlyRenameIsOneItem) {
  OnFatFolder([](FolderRun& run) {
    Put(run.L(), {{"Notes.txt", "n"}, {"b.txt", "b"}}, kBaseTime);
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    fs::rename(run.L("Notes.txt"), run.L("NOTES.txt"));
    const FolderContents right = ContentsOf(run.R());
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_FALSE(run.AnyLineHas("Copying")) << run.AllLines();
    EXPECT_FALSE(run.AnyLineHas("Deleting")) << run.AllLines();
    EXPECT_EQ(ContentsOf(run.R()), right) << run.AllLines();
    EXPECT_EQ(ContentsOf(run.L()), (FolderContents{{"NOTES.txt", "n"}, {"b.txt", "b"}}));
  });
}

TEST(TwoFoldersOnFat, TwoNamesDifferingOnlyInCaseAreBothLeftAlone) {
  OnFatFolder([](FolderRun& run) {
    Put(run.L(), {{"b.txt", "b"}}, kBaseTime);
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    Put(run.L(), {{"x.txt", "lower"}, {"X.txt", "upper"}}, -60);
    ASSERT_EQ(run.Synchronise(), RunEnd::kFinished) << run.AllLines();
    EXPECT_EQ(ContentsOf(run.L()),
              (FolderContents{{"b.txt", "b"}, {"x.txt", "lower"}, {"X.txt", "upper"}}));
    EXPECT_EQ(ContentsOf(run.R()), (FolderContents{{"b.txt", "b"}})) << run.AllLines();
    EXPECT_FALSE(run.AnyLineHas("Copying")) << run.AllLines();
  });
}

}  // namespace
}  // namespace qv::test
