// The folder watcher on real folders, changed by the test.
#include "service/FolderWatcher.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "tests/service/InotifyWatches.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using namespace std::chrono_literals;

// How often each watch ID was told of a change.
class Changes {
 public:
  // An ID not seen before starts at 0, so a watch that was never told can be counted and waited
  // for like the others.
  void Note(int32_t id) {
    {
      std::lock_guard hold(lock_);
      ++counts_[id];
    }
    changed_.notify_all();
  }
  // Waits until the ID has been told more than `seen` times.
  bool WaitBeyond(int32_t id, int seen) {
    std::unique_lock hold(lock_);
    // The condition is tested before waiting, so a notice that came before the call is not lost.
    // False means that ten seconds went by without one.
    return changed_.wait_for(hold, 10s, [&] { return counts_[id] > seen; });
  }
  // One change to a folder can bring several notices, so tests take this count first and then wait
  // for more, instead of expecting an exact number.
  int Count(int32_t id) {
    std::lock_guard hold(lock_);
    return counts_[id];
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<int32_t, int> counts_;
};

class FolderChangeSubscriber final : public FolderSubscriber {
 public:
  explicit FolderChangeSubscriber(Changes& changes) : changes_(changes) {}
  void OnFolderChanged(int32_t watchId) override { changes_.Note(watchId); }

 private:
  Changes& changes_;
};

// Holds the first notice it gets until the test lets it go; later notices
// are only counted.
class HeldSubscriber final : public FolderSubscriber {
 public:
  explicit HeldSubscriber(Changes& changes) : changes_(changes) {}
  void OnFolderChanged(int32_t watchId) override {
    {
      std::unique_lock hold(lock_);
      if (!entered_) {
        entered_ = true;
        moved_.notify_all();
        // Waiting gives up lock_, so the test can call Release and Finished while the notice is
        // held. released_ stays set, so a Release that comes early is not lost.
        moved_.wait(hold, [&] { return released_; });
        // Set while the notice is still running, so another thread can tell whether a removal came
        // back before or after this point.
        finished_ = true;
      }
    }
    // Counted after the hold, so a count above zero shows that the held notice was let go.
    changes_.Note(watchId);
  }
  bool WaitEntered() {
    std::unique_lock hold(lock_);
    return moved_.wait_for(hold, 10s, [&] { return entered_; });
  }
  void Release() {
    {
      std::lock_guard hold(lock_);
      released_ = true;
    }
    moved_.notify_all();
  }
  bool Finished() {
    std::lock_guard hold(lock_);
    return finished_;
  }

 private:
  Changes& changes_;
  std::mutex lock_;
  std::condition_variable moved_;
  bool entered_ = false;
  bool released_ = false;
  bool finished_ = false;
};

// Removes its own watch from inside the notice.
class SelfRemovingSubscriber final : public FolderSubscriber {
 public:
  SelfRemovingSubscriber(FolderWatcher& watcher, Changes& changes)
      : watcher_(watcher), changes_(changes) {}
  void OnFolderChanged(int32_t watchId) override {
    // This runs inside the notice for the same watch. A RemoveWatch that waited for that notice to
    // end would wait for itself.
    removed_ = watcher_.RemoveWatch(watchId);
    changes_.Note(watchId);
  }
  // Asked once the notice was counted, which orders it after the write.
  bool Removed() const { return removed_; }

 private:
  FolderWatcher& watcher_;
  Changes& changes_;
  bool removed_ = false;
};

class FolderWatcherTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FolderWatcher::Start(watcher_), 0u); }
  // The watcher goes while changes_ still exists, because its notices write there.
  void TearDown() override { watcher_.reset(); }

  // The account is given as its decimal user ID. The default is the account running the test, so
  // most tests need no root.
  int32_t Watch(const std::string& path, const std::string& user = std::to_string(geteuid())) {
    return watcher_->AddWatch(path, user, std::make_shared<FolderChangeSubscriber>(changes_));
  }

  test::ScratchFolder scratch_;
  Changes changes_;
  std::unique_ptr<FolderWatcher> watcher_;
};

TEST_F(FolderWatcherTest, TwoWatchesOfOneFolderAreBothTold) {
  const int32_t first = Watch(scratch_.Path());
  const int32_t second = Watch(scratch_.Path());
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  EXPECT_NE(first, second);
  test::WriteFile(scratch_ / "new.txt", "x");
  EXPECT_TRUE(changes_.WaitBeyond(first, 0));
  EXPECT_TRUE(changes_.WaitBeyond(second, 0));

  // The folder stays watched for the watch that is left.
  EXPECT_TRUE(watcher_->RemoveWatch(first));
  // An ID is good for one removal; the second finds nothing.
  EXPECT_FALSE(watcher_->RemoveWatch(first));
  const int firstSeen = changes_.Count(first);
  const int secondSeen = changes_.Count(second);
  test::WriteFile(scratch_ / "other.txt", "y");
  EXPECT_TRUE(changes_.WaitBeyond(second, secondSeen));
  // The second watch has been told by now, so a notice wrongly sent to the first, which was told
  // before it in a round, would normally show here.
  EXPECT_EQ(changes_.Count(first), firstSeen);
}

TEST_F(FolderWatcherTest, AWatchRemovedWhileAnotherIsToldIsNotToldAfterwards) {
  auto held = std::make_shared<HeldSubscriber>(changes_);
  const int32_t first = watcher_->AddWatch(scratch_.Path(), std::to_string(geteuid()), held);
  const int32_t second = Watch(scratch_.Path());
  ASSERT_NE(first, -1);
  ASSERT_NE(second, -1);
  test::WriteFile(scratch_ / "new.txt", "x");
  // The first watch is told first; the second waits its turn in the same round.
  ASSERT_TRUE(held->WaitEntered());
  // The first watch's notice is still held and is released only below. This removal must therefore
  // not wait for another watch's notice, or the test would never go on.
  EXPECT_TRUE(watcher_->RemoveWatch(second));
  held->Release();
  ASSERT_TRUE(changes_.WaitBeyond(first, 0));
  // A later change is told only once the first round is over.
  const int firstSeen = changes_.Count(first);
  test::WriteFile(scratch_ / "other.txt", "y");
  // A further notice to the first watch shows that the earlier round has ended, and with it the
  // turn the second watch would have had.
  ASSERT_TRUE(changes_.WaitBeyond(first, firstSeen));
  EXPECT_EQ(changes_.Count(second), 0);
}

TEST_F(FolderWatcherTest, RemovingAWatchWaitsForItsNoticeUnderWay) {
  auto held = std::make_shared<HeldSubscriber>(changes_);
  const int32_t id = watcher_->AddWatch(scratch_.Path(), std::to_string(geteuid()), held);
  ASSERT_NE(id, -1);
  test::WriteFile(scratch_ / "new.txt", "x");
  ASSERT_TRUE(held->WaitEntered());
  // A plain bool is enough: the other thread writes it, and it is read only after join.
  bool finishedFirst = false;
  std::promise<void> removing;
  std::thread remover([&] {
    removing.set_value();
    EXPECT_TRUE(watcher_->RemoveWatch(id));
    // Read straight after the removal returns. False would mean that RemoveWatch came back while
    // the subscriber was still in its notice, when a caller might already be tearing it down.
    finishedFirst = held->Finished();
  });
  // Let go only once the removal is about to start, so that it meets the
  // notice under way.
  removing.get_future().wait();
  held->Release();
  remover.join();
  EXPECT_TRUE(finishedFirst);
}

TEST_F(FolderWatcherTest, AWatchRemovedFromItsOwnNoticeIsRemovedAtOnce) {
  auto subscriber = std::make_shared<SelfRemovingSubscriber>(*watcher_, changes_);
  const int32_t id = watcher_->AddWatch(scratch_.Path(), std::to_string(geteuid()), subscriber);
  // A second watch on the same folder, to show that a removal in the middle of a round does not
  // stop the others from being told.
  const int32_t other = Watch(scratch_.Path());
  ASSERT_NE(id, -1);
  ASSERT_NE(other, -1);
  test::WriteFile(scratch_ / "new.txt", "x");
  ASSERT_TRUE(changes_.WaitBeyond(id, 0));
  EXPECT_TRUE(subscriber->Removed());
  // The watcher goes on telling the watch that is left.
  ASSERT_TRUE(changes_.WaitBeyond(other, 0));
  const int otherSeen = changes_.Count(other);
  test::WriteFile(scratch_ / "other.txt", "y");
  EXPECT_TRUE(changes_.WaitBeyond(other, otherSeen));
  // The only notice is the one that removed the watch, though the folder changed again afterwards.
  EXPECT_EQ(changes_.Count(id), 1);
}

TEST_F(FolderWatcherTest, ChangesDeepDownAndInNewFoldersAreSeen) {
  // These three folders exist before the watch begins, so they must be found by walking the tree;
  // "later" is made afterwards and must be picked up from its notice.
  const std::string deep = scratch_ / "a/b/c";
  ASSERT_EQ(mkdir((scratch_ / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((scratch_ / "a/b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  const int32_t id = Watch(scratch_.Path());
  ASSERT_NE(id, -1);
  test::WriteFile(deep + "/file", "x");
  ASSERT_TRUE(changes_.WaitBeyond(id, 0));

  const int before = changes_.Count(id);
  ASSERT_EQ(mkdir((scratch_ / "later").c_str(), 0755), 0);
  // Once the new folder has been told of, it is watched too.
  ASSERT_TRUE(changes_.WaitBeyond(id, before));
  const int seen = changes_.Count(id);
  test::WriteFile(scratch_ / "later/file", "x");
  EXPECT_TRUE(changes_.WaitBeyond(id, seen));
}

// Fills the watcher up to its limit of distinct folders. Removing one watch must free its place,
// and the folder refused before must then be truly watched, which the last write checks.
TEST_F(FolderWatcherTest, TheSixtyFourthFolderIsRefused) {
  std::vector<std::unique_ptr<test::ScratchFolder>> folders;
  std::vector<int32_t> ids;
  for (size_t i = 0; i < FolderWatcher::kMaxFolders; ++i) {
    // Each scratch folder is kept in the list so that it lasts as long as its watch is needed.
    folders.push_back(std::make_unique<test::ScratchFolder>());
    ids.push_back(Watch(folders.back()->Path()));
    ASSERT_NE(ids.back(), -1) << i;
  }
  test::ScratchFolder extra;
  EXPECT_EQ(Watch(extra.Path()), -1);
  // A folder already watched takes no further handle.
  EXPECT_NE(Watch(folders.front()->Path()), -1);
  EXPECT_TRUE(watcher_->RemoveWatch(ids.back()));
  const int32_t last = Watch(extra.Path());
  ASSERT_NE(last, -1);
  test::WriteFile(extra / "file", "x");
  EXPECT_TRUE(changes_.WaitBeyond(last, 0));
}

// Refused for three different reasons: nothing at the path, a plain file in place of a folder, and
// a user that is no number.
TEST_F(FolderWatcherTest, AFolderThatCannotBeWatchedIsRefused) {
  EXPECT_EQ(Watch(scratch_ / "missing"), -1);
  test::WriteFile(scratch_ / "file", "x");
  EXPECT_EQ(Watch(scratch_ / "file"), -1);
  EXPECT_EQ(Watch(scratch_.Path(), "not a uid"), -1);
}

TEST_F(FolderWatcherTest, AFolderTheUserCannotListIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can try a folder as another user";
  const std::string closed = scratch_ / "closed";
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  // Opens the way to the inner folder. Otherwise the second attempt would fail on the parent and
  // say nothing about "closed" itself.
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  const std::string nobody = "65534";
  // Root could list this folder itself, so a refusal shows that the given user's rights are what
  // count.
  EXPECT_EQ(Watch(closed, nobody), -1);
  ASSERT_EQ(chmod(closed.c_str(), 0755), 0);
  EXPECT_NE(Watch(closed, nobody), -1);
}

// Watched for another account, the tree is walked with that account's
// rights: a folder it may not read is not watched, nor anything below it,
// and root learns of no change there on its behalf.
TEST_F(FolderWatcherTest, AnotherAccountsClosedFolderInsideTheTreeIsNotWatched) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can watch a tree for another account";
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "the account nobody is not there";
  ASSERT_EQ(chmod(scratch_.Path().c_str(), 0755), 0);
  for (const char* folder : {"open", "open/deeper", "closed", "closed/inner"})
    ASSERT_EQ(mkdir((scratch_ / folder).c_str(), 0755), 0);
  // Done after "closed/inner" was made. The inner folder stays at 0755 and is out of reach only
  // because the way to it leads through "closed".
  ASSERT_EQ(chmod((scratch_ / "closed").c_str(), 0700), 0);
  ASSERT_NE(Watch(scratch_.Path(), std::to_string(nobody->pw_uid)), -1);
  // Looking up the watches this process holds answers at once. Waiting for a notice that should
  // not come would need a delay and could prove less.
  const auto watched = test::InotifyWatchedInodes(getpid());
  for (const char* folder : {"", "open", "open/deeper"})
    EXPECT_TRUE(watched.contains(test::InodeOf(scratch_ / folder))) << folder;
  for (const char* folder : {"closed", "closed/inner"})
    EXPECT_FALSE(watched.contains(test::InodeOf(scratch_ / folder))) << folder;
}

TEST(FolderWatcherLimit, ATreeOfMoreFoldersThanTheLimitIsNotWatchedAndSaysSo) {
  std::unique_ptr<FolderWatcher> watcher;
  // The top folder counts towards the limit of 3: "fits" with "a" and "a/b" makes exactly 3 and is
  // accepted, while "large" holds more.
  ASSERT_EQ(FolderWatcher::Start(watcher, 3), 0u);
  test::ScratchFolder fits, large;
  for (const char* folder : {"a", "a/b"}) {
    ASSERT_EQ(mkdir((fits / folder).c_str(), 0755), 0);
    ASSERT_EQ(mkdir((large / folder).c_str(), 0755), 0);
  }
  ASSERT_EQ(mkdir((large / "c").c_str(), 0755), 0);
  // A line end in the folder's name must not start a line of its own.
  const std::string named = large / "x\n[12-28-26 08:30] Forged";
  ASSERT_EQ(mkdir(named.c_str(), 0755), 0);
  // With its three subfolders this folder counts 4, so it is refused when watched by itself and
  // its name reaches the log.
  ASSERT_EQ(mkdir((named + "/a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((named + "/b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((named + "/c").c_str(), 0755), 0);
  Changes changes;
  const std::string user = std::to_string(geteuid());
  EXPECT_NE(watcher->AddWatch(fits.Path(), user, std::make_shared<FolderChangeSubscriber>(changes)),
            -1);
  testing::internal::CaptureStdout();
  const int32_t refused =
      watcher->AddWatch(large.Path(), user, std::make_shared<FolderChangeSubscriber>(changes));
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(refused, -1);
  // The whole output is compared, so a second message or an extra line would fail the test too.
  EXPECT_EQ(log, "The folder \"" + large.Path() + "\" is not watched for user " + user +
                     ": it holds more than 3 folders\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(watcher->AddWatch(named, user, std::make_shared<FolderChangeSubscriber>(changes)), -1);
  // The line end in the name appears as the four characters \x0A, which keeps the message on a
  // single line.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "The folder \"" + large.Path() + "/x\\x0A[12-28-26 08:30] Forged\" is not watched for user " +
                user + ": it holds more than 3 folders\n");
  // The limit shows only part of the way through the walk, so a refusal has to take back the
  // watches already set. The tree accepted earlier must keep its own, as the last check shows.
  const auto watched = test::InotifyWatchedInodes(getpid());
  for (const char* folder : {"", "a", "a/b", "c"})
    EXPECT_FALSE(watched.contains(test::InodeOf(large / folder))) << folder;
  EXPECT_TRUE(watched.contains(test::InodeOf(fits / "a/b")));
}

}  // namespace
}  // namespace qv
