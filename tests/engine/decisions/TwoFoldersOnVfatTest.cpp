// A job whose folder R lies on a FAT volume (VolumeRunSupport.h): names
// differing only in case are one item there, and FAT's two-second times do
// not make unchanged files differ.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/engine/VolumeRunSupport.h"
#include "tests/support/Files.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const LoopImage kFat = kStickImages[0].first;

// Runs `checks` on a job over the folder L and R on a fresh FAT image;
// skips where the image cannot be mounted.
void OnFatFolder(const std::function<void(FolderRun&)>& checks) {
  OnVolumeFolder(kFat, [](const std::string& image) { return MakeImage(kFat, image); }, checks);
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
