// A job's drive trigger on real volumes: a stick made with its label and
// serial is mounted on a loop device while the drive manager watches the
// mount table. The job whose folder lies on that volume starts when the
// volume comes back, wherever it is mounted; another volume at the same
// place leaves it alone; the removal rebuilds the folder watchers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SystemEventsTestSupport.h"
#include "app/DeviceManager.h"
#include "app/FolderNotificatorManager.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A volume of the same kind and size as the stick, known by another label
// and serial.
std::pair<LoopImage, uint64_t> OtherVolume(const LoopImage& stick) {
  if (std::string(stick.fileSystem) == "vfat") return {{"vfat", "QVOTHER", "0BADF00D"}, 0x0BADF00D};
  return {{stick.fileSystem, "QVOTHER", "fedcba98-7654-3210-0123-456789abcdef"},
          0xfedcba9876543210 ^ 0x0123456789abcdef};
}

// The application's drive manager over the real mount table, its folder
// watchers, and a job below a profile, on the scheduler clock the test moves.
class RealDrives {
 public:
  RealDrives() { devices.Peek()->PostConstruct(); }
  ~RealDrives() {
    fixture.reset();
    folders.Release();
  }

  CSyncTreeDoc* TreeOf(int superTree) {
    return dynamic_cast<CSyncTreeDoc*>(fixture->SuperTree(superTree)->GetHead().GetPtr());
  }
  // The volume came with the label and serial it was made with.
  bool Recorded(const std::string& mountPoint, const char* label, uint64_t serial) {
    return PumpUntil([&] {
      const DriveRecord* drive = devices.Peek()->FindDrive(mountPoint);
      return drive && drive->label == label && drive->serial == serial;
    });
  }
  // The user binds the folder's drive to its volume, as the location's
  // "bind_drive" attribute does; false unless it is the leg of a drive that came.
  bool BindToVolume(int superTree) {
    auto* leg = dynamic_cast<CRemovableDriveLetterLeg*>(
        GetDeviceLegOfPath(TreeOf(superTree)->m_TreeStorePathPtr.Peek()));
    if (!leg) return false;
    leg->LSet(DaValue(m_nBindDeviceState), DaValue(1));
    return leg->IsBound();
  }
  bool Watched(const std::string& folder) { return folders->FindWatcher(folder); }

  const ShippedTexts texts;
  const TraceRecorder trace;
  CTTPtr<CDeviceManager> devices{new CDeviceManager(SystemMountRecords())};
  ScopedGlobalObject installedDevices{CDeviceManager::ClassKey(), devices.Peek()};
  CTTPtr<CFolderNotificatorManager> folders{
      CreateObjectByClassKey(CFolderNotificatorManager::ClassKey())};
  ScopedGlobalObject installedFolders{CFolderNotificatorManager::ClassKey(), folders.Peek()};
  MainWindowStandIn window;
  std::unique_ptr<TriggerFixture> fixture = std::make_unique<TriggerFixture>();
};

// What went wrong in the child that mounts, as its exit code.
enum Step : int {
  kPassed = 0,
  kNoNotifications,
  kStickNotSeen,
  kFolderNotMade,
  kPathRefused,
  kNotBound,
  kStickNotWatched,
  kRunTooEarly,
  kRemovalNotHeard,
  kNotRewatched,
  kOtherNotSeen,
  kStartedByOther,
  kOtherStuck,
  kStickNotSeenAgain,
  kNotStarted,
};

class DriveTrigger : public ::testing::TestWithParam<std::pair<LoopImage, uint64_t>> {};

TEST_P(DriveTrigger, TheJobOnAStickStartsWhenItComesBackAndItsRemovalRewatches) {
  // Named, not bound: the lambda below captures it.
  const LoopImage& stick = GetParam().first;
  const uint64_t serial = GetParam().second;
  if (const std::string reason = LoopMountSkipReason(stick); !reason.empty())
    GTEST_SKIP() << reason << "; the drive trigger is tested on a made-up mount table";
  const ScratchFolder scratch;
  const std::string stickImage = scratch / "stick.img", otherImage = scratch / "other.img";
  const std::string place = scratch / "stick", elsewhere = scratch / "elsewhere";
  for (const std::string& folder : {place, elsewhere, scratch / "right"})
    fs::create_directories(folder);
  ASSERT_TRUE(MakeImage(stick, stickImage));
  const std::pair<LoopImage, uint64_t> otherVolume = OtherVolume(stick);
  const LoopImage& other = otherVolume.first;
  const uint64_t otherSerial = otherVolume.second;
  ASSERT_TRUE(MakeImage(other, otherImage));

  const int result = RunWithPrivateMounts([&]() -> int {
    RealDrives drives;
    if (!drives.devices.Peek()->StartDriveNotifications()) return kNoNotifications;
    CAssociationSettings& settings = drives.fixture->Settings();
    {
      // The stick came after the start: its folder is bound to the volume.
      LoopMount mounted(stick, stickImage, place);
      if (!mounted.IsMounted()) return kNoMountNamespace;
      if (!drives.Recorded(place, stick.label, serial)) return kStickNotSeen;
      std::error_code error;
      if (!fs::create_directories(place + "/Photos", error)) return kFolderNotMade;
      if (!drives.TreeOf(0)->ChangePath(place + "/Photos") ||
          !drives.TreeOf(1)->ChangePath(scratch / "right"))
        return kPathRefused;
      if (!drives.BindToVolume(0)) return kNotBound;
      settings.drive_connected_scheduler->SetIntValue(1);
      settings.when_file_changed_scheduler->SetIntValue(1);
      drives.fixture->Pass(10 * kSecondUnits);
      if (!drives.Watched(place + "/Photos")) return kStickNotWatched;
      if (drives.fixture->AutoRuns() != 0) return kRunTooEarly;
      mounted.Unmount();
      // Every watcher of the job goes, the other side's too, and comes back
      // without the drive that went.
      if (!PumpUntil([&] {
            return !drives.Watched(place + "/Photos") && !drives.Watched(scratch / "right");
          }))
        return kRemovalNotHeard;
    }
    drives.fixture->Pass(10 * kSecondUnits);
    if (!drives.Watched(scratch / "right") || drives.Watched(place + "/Photos"))
      return kNotRewatched;
    {
      LoopMount mounted(other, otherImage, place);
      if (!mounted.IsMounted()) return kNoMountNamespace;
      if (!drives.Recorded(place, other.label, otherSerial)) return kOtherNotSeen;
      if (drives.fixture->AutoRuns() != 0) return kStartedByOther;
      mounted.Unmount();
      if (!PumpUntil([&] { return !drives.devices.Peek()->FindDrive(place); })) return kOtherStuck;
    }
    LoopMount mounted(stick, stickImage, elsewhere);
    if (!mounted.IsMounted()) return kNoMountNamespace;
    if (!drives.Recorded(elsewhere, stick.label, serial)) return kStickNotSeenAgain;
    return drives.fixture->AutoRuns() == 1 ? kPassed : kNotStarted;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, kPassed);
}

INSTANTIATE_TEST_SUITE_P(Images, DriveTrigger, ::testing::ValuesIn(kStickImages),
                         [](const auto& instance) {
                           return std::string(instance.param.first.fileSystem);
                         });

}  // namespace
}  // namespace qv::test
