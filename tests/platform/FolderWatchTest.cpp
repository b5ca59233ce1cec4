// Changes in watched folder trees, made with real writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/FolderWatch.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The roots reported once the watch has been signalled, or after the wait.
std::vector<std::string> ChangesOf(FolderWatch& watch, int waitMilliseconds = 2000) {
  pollfd ready{watch.WaitFd(), POLLIN, 0};
  poll(&ready, 1, waitMilliseconds);
  return watch.TakeChanges();
}

constexpr int kQuietWait = 100;

class FolderWatchTest : public ::testing::Test {
 protected:
  FolderWatchTest() {
    fs::create_directories(photos + "/2024/summer");
    fs::create_directories(music);
    EXPECT_EQ(watch.Open(), S_OK);
  }

  test::ScratchFolder scratch;
  std::string photos = scratch / "Photos", music = scratch / "Music";
  FolderWatch watch;
};

TEST_F(FolderWatchTest, AChangeDeepInsideReportsTheRoot) {
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  EXPECT_TRUE(ChangesOf(watch, kQuietWait).empty());
  test::WriteFile(photos + "/2024/summer/beach.jpg", "jpeg");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  EXPECT_TRUE(watch.TakeChanges().empty());
}

TEST_F(FolderWatchTest, EveryKindOfChangeCounts) {
  const std::string file = photos + "/2024/a.txt";
  test::WriteFile(file, "a");
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"written", [&] { std::ofstream(file, std::ios::app) << "more"; }},
      {"attributes", [&] { fs::permissions(file, fs::perms::owner_read); }},
      {"renamed", [&] { fs::rename(file, photos + "/2024/b.txt"); }},
      {"deleted", [&] { fs::remove(photos + "/2024/b.txt"); }},
      {"folder made", [&] { fs::create_directory(photos + "/2025"); }},
      {"folder deleted", [&] { fs::remove(photos + "/2025"); }},
  };
  for (const auto& [what, change] : changes) {
    change();
    EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos}) << what;
  }
}

TEST_F(FolderWatchTest, FoldersMadeOrMovedInLaterAreWatchedToo) {
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  fs::create_directories(photos + "/new/deeper");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  test::WriteFile(photos + "/new/deeper/x.jpg", "x");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});

  fs::create_directories(scratch / "outside/inner");
  fs::rename(scratch / "outside", photos + "/moved");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  test::WriteFile(photos + "/moved/inner/y.jpg", "y");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
}

TEST_F(FolderWatchTest, TreesSharingADescriptorAreReportedApart) {
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  ASSERT_EQ(watch.AddTree(music), S_OK);
  test::WriteFile(music + "/song.mp3", "mp3");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{music});
  test::WriteFile(music + "/other.mp3", "mp3");
  test::WriteFile(photos + "/a.jpg", "jpeg");
  EXPECT_EQ(ChangesOf(watch), (std::vector<std::string>{photos, music}));

  watch.RemoveTree(music);
  test::WriteFile(music + "/third.mp3", "mp3");
  EXPECT_TRUE(ChangesOf(watch, kQuietWait).empty());
  EXPECT_TRUE(watch.HasTrees());
}

TEST_F(FolderWatchTest, ANestedTreeKeepsItsWatchesWhenTheOuterOneGoes) {
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  ASSERT_EQ(watch.AddTree(photos + "/2024"), S_OK);
  test::WriteFile(photos + "/2024/summer/x.jpg", "x");
  EXPECT_EQ(ChangesOf(watch), (std::vector<std::string>{photos, photos + "/2024"}));
  watch.RemoveTree(photos);
  test::WriteFile(photos + "/2024/summer/y.jpg", "y");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos + "/2024"});
}

TEST_F(FolderWatchTest, AFolderThatCannotBeWatchedIsRefused) {
  EXPECT_NE(watch.AddTree(scratch / "missing"), S_OK);
  test::WriteFile(scratch / "file", "not a folder");
  EXPECT_NE(watch.AddTree(scratch / "file"), S_OK);
  EXPECT_FALSE(watch.HasTrees());
}

TEST_F(FolderWatchTest, LostEventsCountAsAChangeOfEveryRoot) {
  ASSERT_EQ(watch.AddTree(photos), S_OK);
  ASSERT_EQ(watch.AddTree(music), S_OK);
  unsigned queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued > 100000) GTEST_SKIP() << "the kernel queues " << queued << " events";
  // More events than the kernel queues, all in one tree; the kernel folds an
  // event into the one before it when they are alike, so two files take turns.
  const std::string files[] = {photos + "/a", photos + "/b"};
  for (const std::string& file : files) test::WriteFile(file, "x");
  for (unsigned i = 0; i <= queued; ++i) chmod(files[i % 2].c_str(), i % 4 < 2 ? 0600 : 0644);
  fs::create_directory(photos + "/made-while-lost");
  EXPECT_EQ(watch.TakeChanges(), (std::vector<std::string>{photos, music}));
  test::WriteFile(photos + "/made-while-lost/x", "x");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
}

// A tree watched for another account: each folder is watched with its
// rights, also those made later, and one it can no longer read is let go.
// The kernel queues a change as the write returns, so an empty take right
// after it shows that nothing watched the folder.
TEST_F(FolderWatchTest, ATreeWatchedForAnAccountLeavesOutWhatItCannotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can watch a tree for another account";
  const FileIdentity account{4201, 4201, {4201}};
  fs::permissions(scratch.Path(), fs::perms(0755));
  fs::create_directories(photos + "/theirs/inner");
  fs::permissions(photos + "/theirs", fs::perms(0700));
  ASSERT_EQ(watch.AddTree(photos, {account, 0}), S_OK);
  test::WriteFile(photos + "/theirs/inner/secret.txt", "x");
  test::WriteFile(photos + "/theirs/secret.txt", "x");
  EXPECT_TRUE(watch.TakeChanges().empty());
  test::WriteFile(photos + "/2024/mine.txt", "x");
  EXPECT_EQ(watch.TakeChanges(), std::vector<std::string>{photos});

  // Made later, closed from the start: its name shows, what it holds does not.
  ASSERT_EQ(mkdir((photos + "/later").c_str(), 0700), 0);
  EXPECT_EQ(watch.TakeChanges(), std::vector<std::string>{photos});
  test::WriteFile(photos + "/later/secret.txt", "x");
  EXPECT_TRUE(watch.TakeChanges().empty());

  // Closed after it was watched: let go, with what lies below it.
  fs::permissions(photos + "/2024", fs::perms(0700));
  EXPECT_EQ(watch.TakeChanges(), std::vector<std::string>{photos});
  test::WriteFile(photos + "/2024/summer/secret.txt", "x");
  test::WriteFile(photos + "/2024/secret.txt", "x");
  EXPECT_TRUE(watch.TakeChanges().empty());
}

TEST_F(FolderWatchTest, ATreeOfMoreFoldersThanItsScopeIsRefusedAndLaterOnesAreToldOf) {
  // Photos, 2024 and summer.
  EXPECT_EQ(watch.AddTree(photos, {std::nullopt, 2}), kTreeTooLarge);
  EXPECT_FALSE(watch.HasTrees());
  test::WriteFile(photos + "/2024/summer/a.jpg", "a");
  EXPECT_TRUE(watch.TakeChanges().empty());

  ASSERT_EQ(watch.AddTree(photos, {std::nullopt, 3}), S_OK);
  EXPECT_TRUE(watch.TakeRootsOverLimit().empty());
  fs::create_directories(photos + "/2025");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  EXPECT_EQ(watch.TakeRootsOverLimit(), std::vector<std::string>{photos});
  EXPECT_TRUE(watch.TakeRootsOverLimit().empty());
  test::WriteFile(photos + "/2025/b.jpg", "b");
  EXPECT_TRUE(watch.TakeChanges().empty());
  // A folder that goes makes room for another.
  fs::remove_all(photos + "/2025");
  fs::remove_all(photos + "/2024/summer");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  fs::create_directories(photos + "/2026");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
  EXPECT_TRUE(watch.TakeRootsOverLimit().empty());
  test::WriteFile(photos + "/2026/c.jpg", "c");
  EXPECT_EQ(ChangesOf(watch), std::vector<std::string>{photos});
}

}  // namespace
}  // namespace qv
