// Watched folders with real writes: the subscribers of a folder hear of
// changes anywhere inside it, through a descriptor of the folder's own or, on
// removable and newly attached mounts, the shared one whose changes come back
// as message 0x8004.
#include <gtest/gtest.h>

#include <filesystem>

#include "SystemEventsTestSupport.h"
#include "app/DeviceManager.h"
#include "app/FolderNotificatorManager.h"
#include "app/MainWindowMessages.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Two different ids, so that a recorder's entries show which subscription was called and an
// Unsubscribe with the wrong id can be tried.
const CID M_FolderChanged("M_FolderChanged"), M_OtherChange("M_OtherChange");

// Gives the same list on each read, so a folder's drive kind comes from the test and not from the
// mounts of the machine it runs on.
class FixedMounts final : public IMountRecordSource {
 public:
  explicit FixedMounts(std::vector<MountRecord> mounts) : mounts_(std::move(mounts)) {}
  std::vector<MountRecord> ReadMounts() override { return mounts_; }

 private:
  std::vector<MountRecord> mounts_;
};

// Mounts the test makes up: the scratch folder's "stick" is a removable
// drive, its "usb-disk" a fixed one attached while the application runs; all
// else is on the root drive.
class FolderNotificatorTest : public ::testing::Test {
 protected:
  FolderNotificatorTest() {
    // A manager that went took its descriptors with it.
    EXPECT_EQ(CFolderChangeWatcher::HandleCount(), 0);
    for (const char* folder : {"local/a/b/c", "stick/DCIM/100", "usb-disk/x"})
      fs::create_directories(scratch / folder);
    devices.Peek()->PostConstruct();
    // The mount table calls this disk Fixed, so the recorded Arrival is what sets it apart from
    // the root drive.
    devices.Peek()->RecordDrive(scratch / "usb-disk", DriveOrigin::Arrival);
  }
  // Members go in reverse order of declaration, which would take the window and the recorders
  // before the manager. Releasing it here drops the fixture's reference while they still exist.
  ~FolderNotificatorTest() override { folders.Release(); }

  size_t Heard(const CTTPtr<CEventRecorder>& recorder) const {
    return recorder.Peek()->m_Heard.size();
  }
  // Waits for at least `count` entries, not exactly that many, because one file write can be
  // reported as several changes.
  bool HeardWithin(const CTTPtr<CEventRecorder>& recorder, size_t count) {
    return PumpUntil([&] { return Heard(recorder) >= count; });
  }

  ScratchFolder scratch;
  CTTPtr<CDeviceManager> devices{new CDeviceManager(std::make_unique<FixedMounts>(
      std::vector<MountRecord>{{"/", {1, 1000, "root", DriveKind::Fixed}},
                               {scratch / "stick", {2, 1000, "STICK", DriveKind::Removable}},
                               {scratch / "usb-disk", {3, 1000, "USB", DriveKind::Fixed}}}))};
  // Installed before `folders` is created, and so removed after it: the manager has a device
  // manager to ask about drives for as long as the fixture holds it.
  ScopedGlobalObject installedDevices{CDeviceManager::ClassKey(), devices.Peek()};
  CTTPtr<CFolderNotificatorManager> folders{
      CreateObjectByClassKey(CFolderNotificatorManager::ClassKey())};
  ScopedGlobalObject installedFolders{CFolderNotificatorManager::ClassKey(), folders.Peek()};
  CTTPtr<CEventRecorder> first{new CEventRecorder()}, second{new CEventRecorder()};
  MainWindowStandIn window;
  ScopedErrorContext context;
};

// The file is written three levels below the subscribed folder, so a watch on the top folder alone
// would not hear it.
TEST_F(FolderNotificatorTest, AChangeDeepInsideAFolderReachesItsSubscriber) {
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "local"));
  const CFolderWatcher* watcher = folders->FindWatcher(scratch / "local");
  ASSERT_NE(watcher, nullptr);
  EXPECT_FALSE(watcher->IsShellWatcher());
  WriteFile(scratch / "local/a/b/c/new.txt", "new");
  ASSERT_TRUE(HeardWithin(first, 1));
  EXPECT_EQ(first->m_Heard.front(), M_FolderChanged.ToString());
}

TEST_F(FolderNotificatorTest, TwoSubscriptionsShareOneWatcherAndAreCalledInOrder) {
  const std::string folder = scratch / "local";
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, folder));
  // The trailing slash must not make a second folder of it: both spellings lead to one watcher.
  ASSERT_TRUE(folders->Subscribe(second.Peek(), M_OtherChange, folder + "/"));
  EXPECT_EQ(folders->WatcherCount(), 1u);
  // Another folder, differing only in letter case on a mount that keeps case apart.
  fs::create_directories(scratch / "Local");
  ASSERT_TRUE(folders->Subscribe(second.Peek(), M_OtherChange, scratch / "Local"));
  EXPECT_EQ(folders->WatcherCount(), 2u);

  // Nothing is written inside the watched folders, so the recorders' entries come from this call.
  // It returns the number of subscribers called; `second` hears one event, not two, because its
  // subscription to "Local" belongs to another watcher.
  EXPECT_EQ(folders->Notify(folder, false), 2);
  EXPECT_EQ(first->m_Heard, std::vector<std::string>{M_FolderChanged.ToString()});
  EXPECT_EQ(second->m_Heard, std::vector<std::string>{M_OtherChange.ToString()});
  // The flag has to match the kind of watcher. This folder has a descriptor of its own, so a shell
  // notification finds nobody; the removable drive's test checks the opposite pairing.
  EXPECT_EQ(folders->Notify(folder, true), 0);

  // Subscriber, id and folder must all match for a subscription to be removed, and the result is
  // the number removed. The watcher stays while `second` still uses it (2 watchers) and goes with
  // its last subscription (1 left, for "Local"). Repeating the call or passing an empty folder
  // removes nothing and gives 0.
  EXPECT_EQ(folders->Unsubscribe(first.Peek(), M_OtherChange, folder), 0);
  EXPECT_EQ(folders->Unsubscribe(first.Peek(), M_FolderChanged, folder), 1);
  EXPECT_EQ(folders->WatcherCount(), 2u);
  EXPECT_EQ(folders->Unsubscribe(second.Peek(), M_OtherChange, folder), 1);
  EXPECT_EQ(folders->WatcherCount(), 1u);
  EXPECT_EQ(folders->Unsubscribe(second.Peek(), M_OtherChange, folder), 0);
  EXPECT_EQ(folders->Unsubscribe(second.Peek(), M_OtherChange, ""), 0);
}

TEST_F(FolderNotificatorTest, A49thOwnDescriptorIsRefusedUntilASlotFrees) {
  std::vector<std::string> watched;
  for (int i = 0; i < CFolderChangeWatcher::kMaxHandles; ++i) {
    const std::string folder = scratch / ("many/" + std::to_string(i));
    fs::create_directories(folder);
    // A refusal inside the loop comes before the class's own limit is reached, so it is put down
    // to the system's limit for this user and the test is skipped, not failed.
    if (!folders->Subscribe(first.Peek(), M_FolderChanged, folder))
      GTEST_SKIP() << "the system gave only " << i << " change descriptors to this user";
    watched.push_back(folder);
  }
  const std::string extra = scratch / "many/extra";
  fs::create_directories(extra);
  EXPECT_FALSE(folders->Subscribe(first.Peek(), M_FolderChanged, extra));
  // A refused subscription must leave no watcher behind, or a later lookup would find one that
  // hears nothing.
  EXPECT_EQ(folders->FindWatcher(extra), nullptr);
  // This was the folder's one subscription, so its watcher goes and gives back its descriptor. The
  // extra folder then takes the free slot, which brings the count back to exactly kMaxHandles.
  ASSERT_EQ(folders->Unsubscribe(first.Peek(), M_FolderChanged, watched.back()), 1);
  EXPECT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, extra));
  EXPECT_EQ(CFolderChangeWatcher::HandleCount(), CFolderChangeWatcher::kMaxHandles);
}

TEST_F(FolderNotificatorTest, ARemovableDrivesFolderIsWatchedTheShellWayAndHearsChangesInside) {
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "stick/DCIM"));
  const CFolderWatcher* watcher = folders->FindWatcher(scratch / "stick/DCIM");
  ASSERT_NE(watcher, nullptr);
  EXPECT_TRUE(watcher->IsShellWatcher());
  // The shared descriptor is not counted here, so shell watchers use up none of the kMaxHandles
  // slots.
  EXPECT_EQ(CFolderChangeWatcher::HandleCount(), 0);

  WriteFile(scratch / "stick/DCIM/100/IMG_0001.JPG", "jpeg");
  ASSERT_TRUE(HeardWithin(first, 1));
  // The change has to travel through the window's message, not straight to the subscriber; the
  // second value posted with it is this process's id.
  const auto posted = window.Of(kFolderNotifyMessage);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.front().second, static_cast<uint64_t>(getpid()));
  EXPECT_EQ(folders->Notify(scratch / "stick/DCIM", false), 0);
}

TEST_F(FolderNotificatorTest, AFixedDiskAttachedWhileRunningIsWatchedTheShellWay) {
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "usb-disk/x"));
  EXPECT_TRUE(folders->FindWatcher(scratch / "usb-disk/x")->IsShellWatcher());
  // Recording the same disk as present since start-up changes the choice: the next folder
  // subscribed on it gets a descriptor of its own.
  devices.Peek()->RecordDrive(scratch / "usb-disk", DriveOrigin::StartUp);
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "usb-disk"));
  EXPECT_FALSE(folders->FindWatcher(scratch / "usb-disk")->IsShellWatcher());
}

TEST_F(FolderNotificatorTest, AFolderThatCannotBeWatchedIsRefused) {
  EXPECT_FALSE(folders->Subscribe(first.Peek(), M_FolderChanged, ""));
  EXPECT_FALSE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "missing"));
  // The same refusal on the removable mount, where no own descriptor would have been opened to
  // reveal that the folder is missing.
  EXPECT_FALSE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "stick/missing"));
  EXPECT_EQ(folders->WatcherCount(), 0u);
  // Hides the device manager for the rest of the test. "local" exists and can be watched in the
  // other tests, so the refusal is due to the missing manager alone.
  const ScopedGlobalObject noDevices(CDeviceManager::ClassKey(), nullptr);
  EXPECT_FALSE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "local"));
}

TEST_F(FolderNotificatorTest, ASubscriberThatWentIsNotCalled) {
  ASSERT_TRUE(folders->Subscribe(first.Peek(), M_FolderChanged, scratch / "local"));
  ASSERT_TRUE(folders->Subscribe(second.Peek(), M_FolderChanged, scratch / "local"));
  // A subscription must not keep its subscriber alive. With `first` gone, Notify passes over it
  // and counts `second` alone.
  first.Release();
  EXPECT_EQ(folders->Notify(scratch / "local", false), 1);
}

}  // namespace
}  // namespace qv::test
