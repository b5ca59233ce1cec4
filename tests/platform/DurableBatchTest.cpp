/*
 * Drives a batch that puts off the flush and the renaming of copied files and then settles them in
 * the order they were deferred. A test writes a temporary, hands the batch a finish step that
 * takes the flush's answer, and hooks a result reporter onto that step. Complete, or FlushAhead
 * followed by FinishAhead, runs the flushes and the steps. The flush failure comes from a
 * process-wide write hook that picks files by their size of five bytes, so the test data chooses
 * which copy fails. Files on disk, reported results and settled body counts are then compared.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/DurableBatch.h"
#include "platform/ErrorCodes.h"
#include "platform/FileCopy.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using qv::test::PathExists;
using test::ScratchFolder;

// Fails the flush of every five-byte file as a failing disk would.
int FailFlushOfFiveBytes(uint64_t offset, uint64_t length) {
  // The flush shows up here as a call of length 0 whose offset is the file's size. "12345" gives
  // (5, 0) and fails with EIO, while the write of its bytes has a length above 0 and passes.
  return offset == 5 && length == 0 ? EIO : 0;
}

// Writes copy `i`'s temporary and defers it: its finish notes whether its
// flush answered and only then renames it over its final name.
void DeferCopy(DurableBatch& batch, const ScratchFolder& scratch, size_t i,
               const std::string& bytes, std::vector<std::string>& finished,
               std::vector<HRESULT>& reported) {
  const std::string temp = scratch / ("t" + std::to_string(i));
  const std::string final = scratch / ("f" + std::to_string(i));
  test::WriteFile(temp, bytes);
  // The step runs long after this function has returned, so it holds its own copies of the paths
  // and the index. The finished and reported vectors are held by reference and must outlive the
  // batch's work.
  batch.Defer(temp, final, [&finished, temp, final, i](HRESULT flushed) {
    finished.push_back(std::to_string(i) + (Succeeded(flushed) ? " flushed" : " failed"));
    // What the step returns is what the reporter gets. After a failed flush the temporary goes and
    // the final name is never taken, so no reader can find a file whose bytes may not be on disk.
    if (Failed(flushed)) {
      unlink(temp.c_str());
      return flushed;
    }
    return ReplaceByRename(temp, final);
  });
  // Belongs to the step deferred last, so it must come after its Defer and before the next one.
  batch.ReportLast([&reported](HRESULT result) { reported.push_back(result); });
}

TEST(DurableBatch, RenamesOnlyAfterTheFlushAndFinishesInOrderWithEachFlushAnswer) {
  ScratchFolder scratch;
  // Only the second is five bytes long: its flush fails.
  const std::vector<std::string> bytes = {"first copy", "12345", "third copy, longer"};
  DurableBatch batch;
  std::vector<std::string> finished;
  std::vector<HRESULT> reported;
  for (size_t i = 0; i < bytes.size(); ++i) {
    DeferCopy(batch, scratch, i, bytes[i], finished, reported);
    // Copy 1 does not end a body, so copies 1 and 2 share one: three copies make two bodies, the
    // count that TakeSettledBodies gives after Complete.
    if (i != 1) batch.EndOfBody();
  }
  // A batch is asked by final name; the temporary's name is not known to Holds.
  EXPECT_TRUE(batch.Holds(scratch / "f1"));
  EXPECT_FALSE(batch.Holds(scratch / "t1"));
  EXPECT_EQ(batch.Deferred(), 3u);
  EXPECT_FALSE(PathExists(scratch / "f0"));
  // A body settles only when its copies are finished, so ended bodies count for nothing yet.
  EXPECT_EQ(batch.TakeSettledBodies(), 0u);

  SetFileCopyWriteHookForTests(FailFlushOfFiveBytes);
  batch.Complete();
  // The hook outlives the test body, so it is taken off before an ASSERT can return early and
  // leave it on for later tests.
  SetFileCopyWriteHookForTests(nullptr);

  EXPECT_EQ(finished, (std::vector<std::string>{"0 flushed", "1 failed", "2 flushed"}));
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[0], S_OK);
  // The failure of copy 1 stays its own: its neighbours on both sides still answer S_OK and get
  // their names.
  EXPECT_EQ(reported[1], HResultFromErrno(EIO));
  EXPECT_EQ(reported[2], S_OK);
  EXPECT_EQ(test::ReadFile(scratch / "f0"), bytes[0]);
  EXPECT_FALSE(PathExists(scratch / "f1"));
  EXPECT_FALSE(PathExists(scratch / "t1"));
  EXPECT_EQ(test::ReadFile(scratch / "f2"), bytes[2]);
  EXPECT_EQ(batch.TakeSettledBodies(), 2u);
  EXPECT_EQ(batch.Deferred(), 0u);
  EXPECT_FALSE(batch.Holds(scratch / "f1"));
}

// A copy alone in its batch, or beside a link, is flushed by itself; its
// flush's answer is still its own.
// Temporaries still open from their writing are flushed through their
// descriptors, each with its own answer, and closed before they are named.
TEST(DurableBatch, OpenTemporariesAreFlushedThroughTheirDescriptorsAndClosed) {
  ScratchFolder scratch;
  DurableBatch batch;
  // The second is five bytes long: its flush fails.
  const std::vector<std::string> bytes = {"first copy", "12345", "third copy"};
  std::vector<int> descriptors;
  std::vector<HRESULT> reported;
  std::vector<bool> closedWhenNamed;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const std::string temp = scratch / ("t" + std::to_string(i));
    const std::string final = scratch / ("f" + std::to_string(i));
    // The descriptor stays open on purpose and passes to the batch with the Defer below; the test
    // never closes it.
    const int file = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(write(file, bytes[i].data(), bytes[i].size()), static_cast<ssize_t>(bytes[i].size()));
    struct stat status {};
    ASSERT_EQ(fstat(file, &status), 0);
    descriptors.push_back(file);
    batch.Defer(
        temp, final,
        [&, temp, final, file](HRESULT flushed) {
          // F_GETFD fails with EBADF only on a descriptor that is not open, so true here proves
          // the batch closed the file before it ran the step.
          closedWhenNamed.push_back(fcntl(file, F_GETFD) == -1 && errno == EBADF);
          if (Failed(flushed)) {
            unlink(temp.c_str());
            return flushed;
          }
          // Reached only after a good flush, which makes the rename the last act for this copy.
          return ReplaceByRename(temp, final);
        },
        {file, status.st_dev, static_cast<uint64_t>(status.st_size)});
    batch.ReportLast([&reported](HRESULT result) { reported.push_back(result); });
    batch.EndOfBody();
  }
  SetFileCopyWriteHookForTests(FailFlushOfFiveBytes);
  batch.Complete();
  SetFileCopyWriteHookForTests(nullptr);
  // The failing flush goes through a descriptor here, yet the hook sees it the same way and only
  // the middle copy gets EIO.
  EXPECT_EQ(reported, (std::vector<HRESULT>{S_OK, HResultFromErrno(EIO), S_OK}));
  EXPECT_EQ(closedWhenNamed, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(test::ReadFile(scratch / "f0"), bytes[0]);
  EXPECT_FALSE(PathExists(scratch / "f1"));
  EXPECT_FALSE(PathExists(scratch / "t1"));
  EXPECT_EQ(test::ReadFile(scratch / "f2"), bytes[2]);
}

// Runs once with a single file and once with a symbolic link deferred after it. In both rounds the
// five-byte file must get its own EIO, and the link must not take over that failure.
TEST(DurableBatch, ACopyFlushedAloneTakesItsOwnFlushAnswer) {
  for (const bool besideALink : {false, true}) {
    SCOPED_TRACE(besideALink ? "beside a link" : "alone");
    ScratchFolder scratch;
    DurableBatch batch;
    std::vector<HRESULT> reported;
    const auto defer = [&](const std::string& temp, const std::string& final) {
      batch.Defer(temp, final, [temp, final](HRESULT flushed) {
        if (Failed(flushed)) {
          unlink(temp.c_str());
          return flushed;
        }
        return ReplaceByRename(temp, final);
      });
      batch.ReportLast([&reported](HRESULT result) { reported.push_back(result); });
      batch.EndOfBody();
    };
    test::WriteFile(scratch / "t0", "12345");
    defer(scratch / "t0", scratch / "f0");
    if (besideALink) {
      // The link's text is relative and its target f0 never comes to exist, as the flush of t0
      // fails. The link must be renamed all the same, and is_symlink looks at the link itself, so
      // the missing target does not matter.
      ASSERT_EQ(symlink("f0", (scratch / "t1").c_str()), 0);
      defer(scratch / "t1", scratch / "f1");
    }
    SetFileCopyWriteHookForTests(FailFlushOfFiveBytes);
    batch.Complete();
    SetFileCopyWriteHookForTests(nullptr);
    ASSERT_EQ(reported.size(), besideALink ? 2u : 1u);
    EXPECT_EQ(reported[0], HResultFromErrno(EIO));
    EXPECT_FALSE(PathExists(scratch / "f0"));
    EXPECT_FALSE(PathExists(scratch / "t0"));
    if (besideALink) {
      EXPECT_EQ(reported[1], S_OK);
      EXPECT_TRUE(std::filesystem::is_symlink(scratch / "f1"));
    }
  }
}

// A group flushed ahead owes its names until its owner finishes it, before
// any copy deferred after it; at most one group is in flight.
TEST(DurableBatch, AGroupFlushedAheadTakesItsNamesOnlyWhenFinishedAndBeforeLaterCopies) {
  ScratchFolder scratch;
  DurableBatch batch;
  std::vector<std::string> finished;
  std::vector<HRESULT> reported;
  // Copy 0 is five bytes long: its flush fails.
  const auto defer = [&](size_t i, const std::string& bytes) {
    DeferCopy(batch, scratch, i, bytes, finished, reported);
    batch.EndOfBody();
  };
  std::vector<std::shared_ptr<std::promise<void>>> durable;
  const auto flushAhead = [&] {
    // The callback shares ownership of the promise with the vector, so it can be told whenever the
    // flush ends and waited on by its index.
    durable.push_back(std::make_shared<std::promise<void>>());
    batch.FlushAhead([told = durable.back()] { told->set_value(); });
  };
  // Stays set across both groups, because a flush may run at any moment between FlushAhead and its
  // promise.
  SetFileCopyWriteHookForTests(FailFlushOfFiveBytes);
  defer(0, "12345");
  defer(1, "second copy");
  flushAhead();
  EXPECT_TRUE(batch.FlushingAhead());
  // Deferred and HasSteps look only at what has not been sent ahead, while Holds also covers the
  // group in flight, whose names are still owed.
  EXPECT_EQ(batch.Deferred(), 0u);
  EXPECT_FALSE(batch.HasSteps());
  EXPECT_TRUE(batch.Holds(scratch / "f1"));

  defer(2, "third copy");
  // Waiting on the promise makes the next checks certain: the bytes are flushed, and the missing
  // f1 is due to the unfinished group, not to a slow flush.
  durable[0]->get_future().wait();
  EXPECT_TRUE(batch.AheadFlushed());
  EXPECT_FALSE(PathExists(scratch / "f1")) << "named before its owner finished it";
  EXPECT_TRUE(finished.empty());
  EXPECT_EQ(batch.TakeSettledBodies(), 0u);

  // The next group goes ahead only once the first is finished.
  flushAhead();
  EXPECT_EQ(finished, (std::vector<std::string>{"0 failed", "1 flushed"}));
  EXPECT_EQ(test::ReadFile(scratch / "f1"), "second copy");
  EXPECT_FALSE(PathExists(scratch / "t0"));
  EXPECT_EQ(batch.TakeSettledBodies(), 2u);
  EXPECT_TRUE(batch.Holds(scratch / "f2"));
  EXPECT_FALSE(batch.Holds(scratch / "f1"));

  durable[1]->get_future().wait();
  EXPECT_FALSE(PathExists(scratch / "f2"));
  // Only the owner's call runs the finish step, so f2 appears here although its flush ended
  // earlier.
  batch.FinishAhead();
  SetFileCopyWriteHookForTests(nullptr);
  EXPECT_EQ(test::ReadFile(scratch / "f2"), "third copy");
  EXPECT_FALSE(batch.FlushingAhead());
  EXPECT_EQ(reported, (std::vector<HRESULT>{HResultFromErrno(EIO), S_OK, S_OK}));
  EXPECT_EQ(batch.TakeSettledBodies(), 1u);

  // Bodies that deferred nothing are settled at once.
  batch.EndOfBody();
  flushAhead();
  EXPECT_FALSE(batch.FlushingAhead());
  EXPECT_EQ(batch.TakeSettledBodies(), 1u);
}

// Two things must meet before a taker gets the batch: an Offer in scope on this thread and an Aim
// at that very address. Each is tried without the other, and both end with their scope.
TEST(DurableBatch, IsOfferedOnlyInItsScopeAndOnlyToTheAimedTaker) {
  DurableBatch batch;
  int taker = 0, other = 0;
  EXPECT_EQ(DurableBatch::OnThisThread(), nullptr);
  {
    const DurableBatch::Offer offer(batch);
    EXPECT_EQ(DurableBatch::OnThisThread(), &batch);
    EXPECT_EQ(DurableBatch::OfferedTo(&taker), nullptr);
    const DurableBatch::Aim aim(&taker);
    EXPECT_EQ(DurableBatch::OfferedTo(&taker), &batch);
    EXPECT_EQ(DurableBatch::OfferedTo(&other), nullptr);
    // A null taker gets nothing even while an offer and an aim are in force.
    EXPECT_EQ(DurableBatch::OfferedTo(nullptr), nullptr);
  }
  EXPECT_EQ(DurableBatch::OnThisThread(), nullptr);
  const DurableBatch::Aim aim(&taker);
  EXPECT_EQ(DurableBatch::OfferedTo(&taker), nullptr);
}

}  // namespace
}  // namespace qv
