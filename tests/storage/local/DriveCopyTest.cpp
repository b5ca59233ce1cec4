/*
 * Runs copies, moves, deletes, puts and gets on drives over scratch folders and checks the files
 * they leave on disk. A test fills the folders of a TwoDrives first, opens both sessions, then
 * acts through the storage interface and looks at the result with plain file calls. Failures are
 * brought about through a write hook, a progress sink that changes the source or cancels, and a
 * fake snapshot service. Several tests also close the target session and check that its temporary
 * folder is gone. Others put links to an outside folder in the way and check that the folder stays
 * as it was.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "platform/ComConnectionPoints.h"
#include "platform/DurableBatch.h"
#include "platform/ErrorCodes.h"
#include "platform/FileCopy.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemDrive.h"
#include "storage/local/VolumeSnapshot.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ProgressSink.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::AdviseProgress;
using test::CProgressSink;
using test::Exists;
using test::NewDrive;
using test::PathOf;
using test::ScratchFolder;

// Two drives on two scratch folders, both open.
struct TwoDrives {
  ScratchFolder scratch;
  std::string from = scratch / "from";
  std::string to = scratch / "to";
  ComPtr<ISyncPhysicalSystem> source, target;

  // The folders are made before the drives are built on them. The sessions stay closed, so that a
  // test can still place files or set session attributes.
  TwoDrives() {
    mkdir(from.c_str(), 0755);
    mkdir(to.c_str(), 0755);
    source = NewDrive(1, from);
    target = NewDrive(2, to);
  }
  // Kept apart from the constructor so that a test chooses when the sessions start. The root items
  // are not needed afterwards, so one variable takes both.
  void Open() {
    ComPtr<ISyncItemCharacteristics> root;
    ASSERT_EQ(source->OpenSession(root.Out(), nullptr), S_OK);
    ASSERT_EQ(target->OpenSession(root.Out(), nullptr), S_OK);
  }
  // Names the source by its path and passes no source item. CopyTree uses the other form of the
  // call, a null path with the item from the listing, so both ways are exercised.
  HRESULT Copy(const std::string& relative) {
    ComPtr<ISyncItemCharacteristics> created;
    return target->CopyItem(PathOf(target.Get(), relative).Get(), source.Get(),
                            PathOf(source.Get(), relative).Get(), nullptr, created.Out());
  }
  // The harness: the whole source tree into the target, through the interface.
  void CopyTree(ISyncPathAttribute* folder, const std::string& prefix) {
    // The handle belongs to this level of the walk; each nested folder opens its own while the
    // outer search is still under way.
    SyncFindHandle handle = nullptr;
    ComPtr<ISyncItemCharacteristics> item;
    ASSERT_TRUE(Succeeded(source->FindFirstItem(folder, &handle, item.Out())));
    while (item) {
      auto* file = static_cast<CSyncFileSystemItemCharacteristics*>(item.Get());
      std::string name;
      file->GetStringAttribute(kItemFileName, &name);
      int32_t collection = 0;
      item->IsCollection(&collection);
      // The prefix is empty only at the root, where a leading "/" would spoil the relative path.
      // Below it, "docs" and "a.txt" give "docs/a.txt".
      const std::string relative = prefix.empty() ? name : prefix + "/" + name;
      ComPtr<ISyncItemCharacteristics> created;
      if (collection) {
        // The folder must exist in the target before the walk goes into it, because its children
        // are copied right after.
        ASSERT_EQ(target->CreateCollection(source.Get(), PathOf(target.Get(), relative).Get(),
                                           created.Out()),
                  S_OK);
        ComPtr<ISyncPathAttribute> location;
        item->GetLocation(location.Out());
        CopyTree(location.Get(), relative);
      } else {
        ASSERT_EQ(target->CopyItem(PathOf(target.Get(), relative).Get(), source.Get(), nullptr,
                                   item.Get(), created.Out()),
                  S_OK)
            << relative;
      }
      // Cleared first, so that an item still null after the next call means the end of the listing
      // and not a leftover of this round.
      item.Reset();
      ASSERT_TRUE(Succeeded(source->FindNextItem(&handle, item.Out())));
    }
    // A search that ended by itself may have left no handle, so only one that is still set is
    // closed.
    if (handle) source->FindCloseItem(handle);
  }
};

TEST(DriveCopy, AHarnessCopiesATreeWithModesTimesAndLinks) {
  TwoDrives drives;
  mkdir((drives.from + "/docs").c_str(), 0750);
  test::WriteFile(drives.from + "/docs/a.txt", "alpha");
  test::WriteFile(drives.from + "/top", std::string(500000, 't'));
  chmod((drives.from + "/top").c_str(), 0600);
  // UTIME_OMIT leaves the access time alone. The 5 nanoseconds show whether the copy keeps the
  // full precision of the last write or rounds it.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 5}};
  utimensat(AT_FDCWD, (drives.from + "/top").c_str(), times, 0);
  mkdir((drives.scratch / "outside").c_str(), 0755);
  test::WriteFile(drives.scratch / "outside/secret", "never copied");
  // The link leads to a folder outside the source tree. A walk that followed it would make a real
  // "docs/away" in the target, and the readlink below would fail.
  symlink((drives.scratch / "outside").c_str(), (drives.from + "/docs/away").c_str());
  drives.Open();
  ComPtr<ISyncPathAttribute> root;
  drives.source->GetSpecialPath(kSpecialPathRoot, root.Out());
  drives.CopyTree(root.Get(), "");
  EXPECT_EQ(test::ReadFile(drives.to + "/docs/a.txt"), "alpha");
  EXPECT_EQ(test::ReadFile(drives.to + "/top"), std::string(500000, 't'));
  struct stat info {};
  ASSERT_EQ(stat((drives.to + "/top").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 5);
  ASSERT_EQ(stat((drives.to + "/docs").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  char link[4096] = {};
  // readlink writes no terminator. Reading one byte less than the zeroed buffer holds keeps the
  // text terminated.
  ASSERT_GT(readlink((drives.to + "/docs/away").c_str(), link, sizeof link - 1), 0);
  EXPECT_EQ(std::string(link), drives.scratch / "outside");
  EXPECT_EQ(test::ReadFile(drives.scratch / "outside/secret"), "never copied");
  // The temporary folder is looked for only after the close, since it may exist while the session
  // is open.
  EXPECT_EQ(drives.target->CloseSession(1), S_OK);
  EXPECT_FALSE(Exists(drives.to + "/_QUELVAR/temp"));
}

// Each entry of what a copy answered equals that of what a look at the copied
// file finds, and neither has more.
void ExpectSameEntries(ISyncItemCharacteristics* answered, ISyncItemCharacteristics* found) {
  // Equal counts let the walk go one way: if each entry answered is also found and the numbers
  // match, the found side can have nothing extra.
  int32_t answeredCount = 0, foundCount = 0;
  answered->GetCount(&answeredCount);
  found->GetCount(&foundCount);
  EXPECT_EQ(answeredCount, foundCount);
  SyncPosition position = nullptr;
  answered->GetHeadPosition(&position);
  // GetNextAssoc moves the position on, and a null position ends the walk. An empty map gives no
  // round at all.
  while (position) {
    CID id;
    ComPtr<ISyncAttribute> value, other;
    ASSERT_EQ(answered->GetNextAssoc(&position, &id, value.Out()), S_OK);
    found->GetElement(id, other.Out());
    ASSERT_TRUE(other) << id.ToString() << " is only in the copy's answer";
    // Starts at 1, so a Compare that reports success without writing the order still fails the
    // check for 0.
    int32_t order = 1;
    EXPECT_EQ(value->Compare(other.Get(), &order), S_OK) << id.ToString();
    EXPECT_EQ(order, 0) << id.ToString();
  }
}

// A copy left to a batch answers, once the batch took its name, what a look
// at the copied file finds: its mode, size, and nanosecond times.
TEST(DriveCopy, ABatchedCopyAnswersWhatItsFileShowsOnceNamed) {
  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    struct timespec lastWrite;
  };
  // The cases cover a file without write permission, one of no bytes, one of 3 MiB, and
  // nanoseconds from 0 up to the largest value, 999'999'999.
  const Case cases[] = {
      {"plain", "alpha", 0644, {1'600'000'000, 5}},
      {"read-only", "beta", 0444, {1'500'000'000, 999'999'999}},
      {"empty", "", 0600, {1'700'000'000, 0}},
      {"large", std::string(3 << 20, 'l'), 0640, {1'650'000'000, 123'456'789}},
  };
  TwoDrives drives;
  for (const Case& file : cases) {
    const std::string path = drives.from + "/" + file.name;
    test::WriteFile(path, file.bytes);
    chmod(path.c_str(), file.mode);
    // The access time differs from each last write time, so an answer that mixed up the two would
    // not pass.
    const struct timespec times[2] = {{1'400'000'000, 7}, file.lastWrite};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  // The target is relative, so the copied link points to the copied "plain" beside it and not back
  // into the source folder.
  symlink("plain", (drives.from + "/link").c_str());
  drives.Open();
  std::vector<std::string> names;
  for (const Case& file : cases) names.emplace_back(file.name);
  names.emplace_back("link");

  // The answers are kept outside the block below because they are compared only after the batch is
  // complete.
  DurableBatch batch;
  std::vector<ComPtr<ISyncItemCharacteristics>> answered(names.size());
  {
    // Offer and aim last for this block only. Both have ended before Complete is called.
    const DurableBatch::Offer offer(batch);
    const DurableBatch::Aim aim(drives.target.Get());
    for (size_t i = 0; i < names.size(); ++i) {
      ComPtr<ISyncItemCharacteristics> source;
      ASSERT_EQ(drives.source->GetItemCharacteristics(PathOf(drives.source.Get(), names[i]).Get(),
                                                      source.Out()),
                S_OK);
      // The copy answers kLeftToDurableBatch and not S_OK, as its file has yet to get its final
      // name from the batch.
      EXPECT_EQ(drives.target->CopyItem(PathOf(drives.target.Get(), names[i]).Get(),
                                        drives.source.Get(), nullptr, source.Get(),
                                        answered[i].Out()),
                kLeftToDurableBatch)
          << names[i];
      // Called once after each copy, the link included, before the next one begins.
      batch.EndOfBody();
    }
  }
  // Must come before the lookups below, which search for the files under their final names.
  batch.Complete();
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(answered[i]);
    ComPtr<ISyncItemCharacteristics> found;
    ASSERT_EQ(drives.target->GetItemCharacteristics(PathOf(drives.target.Get(), names[i]).Get(),
                                                    found.Out()),
              S_OK);
    ExpectSameEntries(answered[i].Get(), found.Get());
  }
}

// Writes below 1 MiB succeed and those from there on fail. The 3 MiB file of the test thus breaks
// off after part of it was written, not at the first byte.
int FullDisk(uint64_t offset, uint64_t) { return offset >= (1 << 20) ? ENOSPC : 0; }
// Every write is taken and the disk fails only when the copy is flushed.
int FlushFails(uint64_t, uint64_t length) { return length == 0 ? EIO : 0; }

TEST(DriveCopy, FailedCopiesLeaveTheDestinationAsItWas) {
  // Each case is chosen by its text, which the body compares to pick the hook or the sink's
  // behaviour. Renaming one here without the other would leave the copy undisturbed.
  const struct {
    const char* what;
    HRESULT expected;
  } cases[] = {{"full disk", static_cast<HRESULT>(0x80070070)},
               {"flush fails", HResultFromErrno(EIO)},
               {"cancel", static_cast<HRESULT>(0x800704D3)},
               {"source changed", static_cast<HRESULT>(0x80070020)}};
  for (const auto& c : cases) {
    TwoDrives drives;
    test::WriteFile(drives.from + "/big", std::string(3 << 20, 'n'));
    // The destination already has content, so a failed copy that wrote straight into it or removed
    // it would be noticed.
    test::WriteFile(drives.to + "/big", "the old content");
    drives.Open();
    CProgressSink* sink = NewComObject<CProgressSink>();
    ComPtr<CProgressSink> kept(sink);
    const std::string what = c.what;
    const std::string source = drives.from + "/big";
    // An answer of 1 cancels the copy and 0 lets it go on. For "source changed" the 3 MiB source
    // is rewritten as 7 bytes while it is being copied.
    sink->onProgress = [what, source](uint64_t) -> HRESULT {
      if (what == "cancel") return 1;
      if (what == "source changed") test::WriteFile(source, "changed");
      return 0;
    };
    // The sink is attached to the target, the drive that CopyItem is called on.
    AdviseProgress(drives.target.Get(), sink);
    if (what == "full disk") SetFileCopyWriteHookForTests(FullDisk);
    if (what == "flush fails") SetFileCopyWriteHookForTests(FlushFails);
    EXPECT_EQ(drives.Copy("big"), c.expected) << c.what;
    // The hook is not tied to a drive, so it is taken off before the next case, which would
    // otherwise fail for the wrong reason.
    SetFileCopyWriteHookForTests(nullptr);
    EXPECT_EQ(test::ReadFile(drives.to + "/big"), "the old content") << c.what;
    ASSERT_EQ(drives.target->CloseSession(1), S_OK);
    EXPECT_FALSE(Exists(drives.to + "/_QUELVAR/temp")) << c.what;
  }
}

// A snapshot service that serves a fixed older state of every file.
class CFakeSnapshot final : public ComObject<IVolumeSnapshot> {
 public:
  explicit CFakeSnapshot(bool works) : m_bWorks(works) {}
  // Counts the call and notes the file before it can fail, so the test can check both even when
  // the service does not work. On failure the step names what went wrong and IsInitialized stays
  // 0.
  HRESULT InitializeSnapshot(const char* filePath, const char** step) override {
    ++initializations;
    snapshotOf = filePath;
    if (!m_bWorks) {
      *step = "add_to_snapshot_set";
      return static_cast<HRESULT>(0x8004230F);
    }
    m_bInitialized = true;
    return S_OK;
  }
  int32_t IsInitialized() override { return m_bInitialized ? 1 : 0; }
  HRESULT DeleteSnapshot(const char**) override { return S_OK; }
  // Ignores the content of the source and writes a fixed text. Finding that text in the
  // destination proves that the bytes came through the snapshot.
  HRESULT CopySnapshotFile(const char* source, const char* target, const char**) override {
    ++copies;
    copiedFrom = source;
    copiedTo = target;
    test::WriteFile(target, "as it was in the snapshot");
    return S_OK;
  }

  // Public so that the test can read what the drive asked for: how often, for which file and to
  // which target.
  int initializations = 0;
  int copies = 0;
  std::string snapshotOf, copiedFrom, copiedTo;

 private:
  bool m_bWorks;
  bool m_bInitialized = false;
};

// Wraps the snapshot in an interface attribute and stores it in the drive's attribute map under
// the interface's own id, which is where a copy finds it.
void Publish(ISyncPhysicalSystem* drive, IVolumeSnapshot* snapshot) {
  ISyncInterfaceAttribute* published = nullptr;
  ASSERT_EQ(CreateInterfaceAttribute(&published, CID(IID_IVolumeSnapshot)), S_OK);
  const ComPtr<ISyncInterfaceAttribute> held(published);
  ASSERT_EQ(published->HoldObject(snapshot), S_OK);
  ASSERT_EQ(QueryAs<ISyncAttributeMap>(drive)->SetElement(CID(IID_IVolumeSnapshot), published),
            S_OK);
}

TEST(DriveCopy, ASourceChangingDuringTheCopyIsTakenFromTheSourceDrivesSnapshot) {
  // With a working service the copy succeeds with the snapshot's text. With a failing one the
  // service's own error is the copy's answer, and the destination keeps its old content.
  const struct {
    bool works;
    HRESULT expected;
    const char* destination;
  } cases[] = {{true, S_OK, "as it was in the snapshot"},
               {false, static_cast<HRESULT>(0x8004230F), "the old content"}};
  for (const auto& c : cases) {
    TwoDrives drives;
    const std::string source = drives.from + "/busy";
    test::WriteFile(source, std::string(3 << 20, 'b'));
    test::WriteFile(drives.to + "/busy", "the old content");
    drives.Open();
    CFakeSnapshot* snapshot = NewComObject<CFakeSnapshot>(c.works);
    const ComPtr<CFakeSnapshot> keptSnapshot(snapshot);
    // Published on the source drive although the copy is called on the target: the snapshot has to
    // come from the drive that holds the changing file.
    Publish(drives.source.Get(), snapshot);
    CProgressSink* sink = NewComObject<CProgressSink>();
    const ComPtr<CProgressSink> keptSink(sink);
    bool changed = false;
    // Rewrites the source at the first progress call only. The flag is captured by reference so
    // that the test can set it back for a second copy.
    sink->onProgress = [&changed, source](uint64_t) -> HRESULT {
      if (!changed) test::WriteFile(source, "written meanwhile");
      changed = true;
      return 0;
    };
    AdviseProgress(drives.target.Get(), sink);

    EXPECT_EQ(drives.Copy("busy"), c.expected) << c.works;
    EXPECT_EQ(test::ReadFile(drives.to + "/busy"), c.destination) << c.works;
    // One attempt is expected in both cases, so a service that failed is not asked again within
    // the same copy.
    EXPECT_EQ(snapshot->initializations, 1);
    EXPECT_EQ(snapshot->snapshotOf, source);
    if (c.works) {
      EXPECT_EQ(snapshot->copiedFrom, source);
      // The snapshot's state, too, lands under a temporary name first.
      EXPECT_EQ(snapshot->copiedTo.rfind(drives.to + "/_QUELVAR/temp/", 0), 0u)
          << snapshot->copiedTo;
      // One snapshot serves the session's later copies.
      test::WriteFile(source, std::string(3 << 20, 'c'));
      // Arms the sink again, so the second copy is disturbed as well. It needs the snapshot too,
      // which is why copies reaches 2 while initializations stays at 1.
      changed = false;
      EXPECT_EQ(drives.Copy("busy"), S_OK);
      EXPECT_EQ(snapshot->initializations, 1);
      EXPECT_EQ(snapshot->copies, 2);
    }
    ASSERT_EQ(drives.target->CloseSession(1), S_OK);
    EXPECT_FALSE(Exists(drives.to + "/_QUELVAR/temp")) << c.works;
  }
}

// A copy that wrote out the holes would take up the whole 5 GiB in the target. Content, length and
// allocated blocks are therefore checked separately.
TEST(DriveCopy, ASparseFileOfFiveGigabytesStaysSparse) {
  TwoDrives drives;
  ASSERT_EQ(test::RunProgram({"truncate", "-s", "5G", drives.from + "/sparse"}), 0);
  // Puts 4 blocks of 4096 bytes, 16 KiB of random data, at 262144 * 4096 = 1 GiB. Without notrunc,
  // dd would cut the file off at that offset before writing, and the hole behind the data would be
  // lost.
  ASSERT_EQ(test::RunProgram({"dd", "if=/dev/urandom", "of=" + drives.from + "/sparse", "bs=4096",
                              "count=4", "seek=262144", "conv=notrunc", "status=none"}),
            0);
  drives.Open();
  ASSERT_EQ(drives.Copy("sparse"), S_OK);
  struct stat info {};
  ASSERT_EQ(stat((drives.to + "/sparse").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 5ll << 30);
  // st_blocks counts units of 512 bytes, so the limit is 512 KiB. The data itself needs 32 units;
  // the rest is room for the file system's own overhead.
  EXPECT_LT(info.st_blocks, 1024);
  // Reads just the 16 KiB that hold data, as comparing all 5 GiB would mostly read zeros.
  const auto middle = [](const std::string& path) {
    return test::ToolOutput("dd if=" + path + " bs=4096 skip=262144 count=4 status=none | md5sum");
  };
  EXPECT_EQ(middle(drives.from + "/sparse"), middle(drives.to + "/sparse"));
}

TEST(DriveCopy, ALinkIsNotReadOutToOtherStorages) {
  TwoDrives drives;
  symlink("/etc/hostname", (drives.from + "/link").c_str());
  drives.Open();
  // GetItem would have to hand over the bytes behind the link. It refuses instead, and no output
  // file is left behind.
  EXPECT_EQ(drives.source->GetItem(PathOf(drives.source.Get(), "link").Get(),
                                   (drives.scratch / "out").c_str()),
            static_cast<HRESULT>(0x80070032));
  EXPECT_FALSE(Exists(drives.scratch / "out"));
}

TEST(DriveCopy, PutAndGetGoThroughWholeFiles) {
  TwoDrives drives;
  test::WriteFile(drives.scratch / "local", "local bytes");
  drives.Open();
  // The folder "in" does not exist yet, so PutItem has to make it. The same holds for "back" on
  // the local side of GetItem below.
  ASSERT_EQ(drives.target->PutItem((drives.scratch / "local").c_str(),
                                   PathOf(drives.target.Get(), "in/put").Get()),
            S_OK);
  EXPECT_EQ(test::ReadFile(drives.to + "/in/put"), "local bytes");
  ASSERT_EQ(drives.target->GetItem(PathOf(drives.target.Get(), "in/put").Get(),
                                   (drives.scratch / "back/out").c_str()),
            S_OK);
  EXPECT_EQ(test::ReadFile(drives.scratch / "back/out"), "local bytes");
  // A missing local file is answered with an error code of its own.
  EXPECT_EQ(drives.target->PutItem((drives.scratch / "none").c_str(),
                                   PathOf(drives.target.Get(), "x").Get()),
            static_cast<HRESULT>(0x80070002));
}

TEST(DriveCopy, DeleteAndMoveKeepLinksAsLinks) {
  TwoDrives drives;
  mkdir((drives.scratch / "outside").c_str(), 0755);
  test::WriteFile(drives.scratch / "outside/keep", "keep");
  mkdir((drives.to + "/tree").c_str(), 0755);
  // The link lies inside the tree that is deleted. Following it would remove "outside/keep", which
  // is checked at the end.
  symlink((drives.scratch / "outside").c_str(), (drives.to + "/tree/link").c_str());
  test::WriteFile(drives.to + "/tree/ro", "");
  // A mode without write permission must stop neither the removal of "ro" nor the move of "m", and
  // "m2" must still have it afterwards.
  chmod((drives.to + "/tree/ro").c_str(), 0444);
  test::WriteFile(drives.to + "/m", "moved");
  chmod((drives.to + "/m").c_str(), 0444);
  drives.Open();
  ASSERT_EQ(drives.target->MoveItem(PathOf(drives.target.Get(), "m").Get(),
                                    PathOf(drives.target.Get(), "tree/m2").Get()),
            S_OK);
  struct stat info {};
  ASSERT_EQ(stat((drives.to + "/tree/m2").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(drives.target->DeleteCollection(PathOf(drives.target.Get(), "tree").Get()), S_OK);
  EXPECT_FALSE(Exists(drives.to + "/tree"));
  EXPECT_EQ(test::ReadFile(drives.scratch / "outside/keep"), "keep");
  // Deleting an item that is not there counts as done and answers S_OK.
  EXPECT_EQ(drives.target->DeleteItem(PathOf(drives.target.Get(), "gone").Get(), nullptr), S_OK);
}

// A move or rename finds the new name taken (another program made it since
// the listing): it fails, and both items stay as they were.
TEST(DriveCopy, AMoveNeverReplacesWhatHoldsTheNewName) {
  TwoDrives drives;
  test::WriteFile(drives.to + "/moving.txt", "moving");
  test::WriteFile(drives.to + "/taken.txt", "already there");
  mkdir((drives.to + "/folder").c_str(), 0755);
  mkdir((drives.to + "/taken folder").c_str(), 0755);
  test::WriteFile(drives.to + "/taken folder/inside", "inside");
  drives.Open();
  // The pairs are a file onto a file, a folder onto a folder that has content, and a file onto an
  // empty folder. The last is refused as well, although nothing inside would be lost.
  const struct {
    const char* from;
    const char* to;
  } cases[] = {{"moving.txt", "taken.txt"}, {"folder", "taken folder"}, {"moving.txt", "folder"}};
  for (const auto& c : cases) {
    EXPECT_EQ(drives.target->MoveItem(PathOf(drives.target.Get(), c.from).Get(),
                                      PathOf(drives.target.Get(), c.to).Get()),
              static_cast<HRESULT>(0x800700B7))  // ERROR_ALREADY_EXISTS
        << c.from << " -> " << c.to;
  }
  // Looked at after the last case, since "moving.txt" is the source of two of them and must have
  // outlived both.
  EXPECT_EQ(test::ReadFile(drives.to + "/moving.txt"), "moving");
  EXPECT_EQ(test::ReadFile(drives.to + "/taken.txt"), "already there");
  EXPECT_EQ(test::ReadFile(drives.to + "/taken folder/inside"), "inside");
  EXPECT_TRUE(Exists(drives.to + "/folder"));
}

TEST(DriveCopy, AccessListsTravelOnlyWhenSecurityIsKept) {
  if (!test::HasProgram("setfacl") || !test::HasProgram("getfacl"))
    GTEST_SKIP() << "the acl tools are not installed";
  // Both settings run the same steps. Only the outcome differs, so the switch itself is shown to
  // make the difference.
  for (const bool keep : {true, false}) {
    TwoDrives drives;
    test::WriteFile(drives.from + "/f", "x");
    mkdir((drives.from + "/d").c_str(), 0755);
    ASSERT_EQ(test::RunProgram({"setfacl", "-m", "u:nobody:r--", drives.from + "/f"}), 0);
    // The -d option sets a default list, which the folder hands on to entries made in it. It is a
    // separate list from the one that governs access to the folder, hence the "default:" prefix
    // looked for below.
    ASSERT_EQ(test::RunProgram({"setfacl", "-d", "-m", "u:nobody:rwx", drives.from + "/d"}), 0);
    // Set before Open, so the setting is in place when the session starts.
    test::SetNumber(drives.target.Get(), kSessionKeepSecurityAttributes, keep ? 1 : 0);
    drives.Open();
    ASSERT_EQ(drives.Copy("f"), S_OK);
    ComPtr<ISyncItemCharacteristics> created;
    ASSERT_EQ(drives.target->CreateCollection(
                  drives.source.Get(), PathOf(drives.target.Get(), "d").Get(), created.Out()),
              S_OK);
    const std::string file = test::ToolOutput("getfacl -cp '" + drives.to + "/f' 2>/dev/null");
    const std::string folder = test::ToolOutput("getfacl -cp '" + drives.to + "/d' 2>/dev/null");
    // Compares presence with keep, so the entry must be there when security is kept and must be
    // absent when it is not.
    EXPECT_EQ(file.find("user:nobody:r--") != std::string::npos, keep) << file;
    EXPECT_EQ(folder.find("default:user:nobody:rwx") != std::string::npos, keep) << folder;
  }
}

// A folder outside the job that a link in the job's own folder points to.
struct Outside {
  explicit Outside(const ScratchFolder& scratch) : path(scratch / "outside") {
    mkdir(path.c_str(), 0755);
    test::WriteFile(path + "/keep.txt", "kept");
  }
  // Walks all levels and gives paths relative to the folder. Anything written through a link,
  // however deep, therefore shows up beside "keep.txt".
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      names.push_back(std::filesystem::relative(entry.path(), path).string());
    return names;
  }
  std::string path;
};

// What another program or account able to write into the folder may put in
// the place of the folder's own "_QUELVAR" or of an entry of it: a link to a
// folder outside the job. The session does not open, and says which link.
TEST(DriveCopy, ALinkInThePlaceOfTheOwnFolderOrOfAnEntryOfItKeepsTheSessionShut) {
  for (const std::string link : {"_QUELVAR", "_QUELVAR/Versioning", "_QUELVAR/temp",
                                 "_QUELVAR/metadata.xml", "_QUELVAR/lock"}) {
    SCOPED_TRACE(link);
    TwoDrives drives;
    const Outside outside(drives.scratch);
    // An entry of the own folder needs that folder to exist first. When the link takes the place
    // of "_QUELVAR" itself, the name must still be free or symlink would fail.
    if (link != "_QUELVAR") mkdir((drives.to + "/_QUELVAR").c_str(), 0755);
    ASSERT_EQ(symlink(outside.path.c_str(), (drives.to + "/" + link).c_str()), 0);
    ComPtr<ISyncItemCharacteristics> root;
    EXPECT_TRUE(Failed(drives.target->OpenSession(root.Out(), nullptr)));
    // Taken right after the failed call, as it is the error of that call that is checked.
    const test::PublishedError error = test::TakePublishedError();
    EXPECT_EQ(error.key, CID("fs_own_folder_link"));
    EXPECT_EQ(error.description, drives.to + "/" + link);
    // Opening may fail only after it tried to write, so the outside folder is checked too: it must
    // hold its one file and nothing else.
    EXPECT_EQ(outside.Names(), std::vector<std::string>{"keep.txt"});
  }
}

// A link put in the way once the session is open is refused by every write
// below the own folder: the copy's temporary file and the state file.
TEST(DriveCopy, ALinkPutInTheOwnFolderDuringTheSessionIsNeverWrittenThrough) {
  TwoDrives drives;
  test::WriteFile(drives.from + "/a.txt", "new");
  drives.Open();
  // Made after the sessions are open, which is early enough: the link to it is put in place only
  // below.
  const Outside outside(drives.scratch);
  const std::string own = drives.to + "/_QUELVAR";
  // Clears whatever the open session has at that name, so that the link can take it.
  std::filesystem::remove_all(own);
  ASSERT_EQ(symlink(outside.path.c_str(), own.c_str()), 0);
  EXPECT_TRUE(Failed(drives.Copy("a.txt")));
  ComPtr<ISyncPathAttribute> state;
  // Asking for the path still succeeds, as it only names the place. The refusal has to come from
  // the write that follows.
  ASSERT_EQ(drives.target->GetSpecialPath(kSpecialPathMetadataFile, state.Out()), S_OK);
  EXPECT_TRUE(Failed(drives.target->WriteItem(state.Get(), test::BufferOf("<state/>").Get())));
  EXPECT_EQ(outside.Names(), std::vector<std::string>{"keep.txt"});
  // A copy that cannot make its temporary file must not fall back to writing the destination
  // directly.
  EXPECT_FALSE(Exists(drives.to + "/a.txt"));
}

}  // namespace
}  // namespace qv
