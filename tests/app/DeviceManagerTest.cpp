// The drive manager: its records of the mounts, the device IDs that find a
// volume wherever it is mounted, and the local legs over it; first over a
// mount table the test hands it, then over real mounts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "app/DeviceManager.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "tests/app/DeviceManagerSupport.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

// Stands in for the system's mount table. It returns a copy of the test's vector and counts the
// reads, so a test can tell an answer taken from the manager's records from one that needed a
// fresh look at the table.
class CountedMounts final : public IMountRecordSource {
 public:
  explicit CountedMounts(std::vector<MountRecord>& mounts) : mounts_(mounts) {}
  std::vector<MountRecord> ReadMounts() override {
    ++reads;
    return mounts_;
  }
  int reads = 0;

 private:
  // A reference, so that a row the test adds, moves or erases shows up in the next ReadMounts. The
  // vector has to outlive the manager that owns this source.
  std::vector<MountRecord>& mounts_;
};

// Serial, size and label are all filled in, so that any of the three can be left out of a device
// ID and the rest still identify the volume.
const DriveRecord kStick{0x1234ABCD, 8000000000, "STICK", DriveKind::Removable};

// The drive manager the legs find, for one scope.
class InstalledDeviceManager : public ScopedGlobalObject {
 public:
  explicit InstalledDeviceManager(CDeviceManager* manager)
      : ScopedGlobalObject(CDeviceManager::ClassKey(), manager) {}
};

class DeviceManagerTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, because afterwards the source belongs to the
  // manager. NewManager also runs PostConstruct, so the table has been read once by the time a
  // test body starts.
  DeviceManagerTest() {
    auto source = std::make_unique<CountedMounts>(mounts);
    fixed = source.get();
    manager = NewManager(std::move(source));
  }

  // Tests address rows by index: 1 is /home and 2 is the stick, so new rows belong at the end. The
  // network share has no serial, size or label and thus no identity to be found by.
  std::vector<MountRecord> mounts{
      {"/", {0x1111, 500000000000, "system", DriveKind::Fixed}},
      {"/home", {0x2222, 900000000000, "", DriveKind::Fixed}},
      {"/media/me/STICK", kStick},
      {"/mnt/share", {0, 0, "", DriveKind::Network}},
  };
  // Borrowed from the manager, and usable only while the manager lives. The vector above is
  // declared first and so destroyed after both.
  CountedMounts* fixed = nullptr;
  CTTPtr<CDeviceManager> manager;
  ScopedErrorContext context;
};

TEST_F(DeviceManagerTest, EveryMountIsRecordedAtCreation) {
  for (const MountRecord& mount : mounts) {
    const DriveRecord* record = manager->FindDrive(mount.mountPoint);
    ASSERT_NE(record, nullptr) << mount.mountPoint;
    EXPECT_EQ(record->serial, mount.drive.serial);
    EXPECT_EQ(record->kind, mount.drive.kind);
    EXPECT_EQ(record->origin, DriveOrigin::StartUp);
  }
  EXPECT_EQ(manager->GetDriveLabel("/media/me/STICK"), "STICK");
  EXPECT_EQ(manager->GetDriveLabel("/media/none"), "");
  // A mount below /media is not enough: the look-up wants the exact mount point, not a parent
  // folder of one.
  EXPECT_EQ(manager->FindDrive("/media"), nullptr);
  // Still the single read from creation, so FindDrive and GetDriveLabel answered from the records,
  // even for the paths they did not find.
  EXPECT_EQ(fixed->reads, 1);
}

TEST_F(DeviceManagerTest, CheckingAMountPointRecordsItOnDemand) {
  // A mount point already on record is confirmed without another read, as the unchanged counter
  // shows.
  EXPECT_TRUE(manager->CheckDrive("/home"));
  EXPECT_EQ(fixed->reads, 1);
  // A miss must not be remembered: the same question succeeds two lines later, once the row is in
  // the table.
  EXPECT_FALSE(manager->CheckDrive("/media/later"));
  mounts.push_back({"/media/later", {0x3333, 1000, "LATER", DriveKind::Removable}});
  EXPECT_TRUE(manager->CheckDrive("/media/later"));
  EXPECT_EQ(manager->FindDrive("/media/later")->origin, DriveOrigin::OnDemand);
  // RecordDrive returns 1 when the table has the mount point and 0 when it does not. On a known
  // mount it overwrites the origin, here from StartUp to Arrival, where CheckDrive would have left
  // the record alone.
  EXPECT_EQ(manager->RecordDrive("/home", DriveOrigin::Arrival), 1);
  EXPECT_EQ(manager->FindDrive("/home")->origin, DriveOrigin::Arrival);
  EXPECT_EQ(manager->RecordDrive("/media/never", DriveOrigin::OnDemand), 0);
}

TEST_F(DeviceManagerTest, EveryCombinationOfSerialSizeAndLabelFindsTheVolume) {
  const std::optional<uint64_t> serial = kStick.serial, size = kStick.size;
  const std::optional<std::string_view> label = kStick.label;
  // A three-bit mask picks the parts: 4 for the serial, 2 for the size, 1 for the label. With 5,
  // for example, the ID is made of serial and label and the size is left out. Counting starts at 1
  // because 0 would leave no identity at all.
  for (unsigned parts = 1; parts <= 7; ++parts) {
    const CID id = MakeDeviceID(parts & 4 ? serial : std::nullopt, parts & 2 ? size : std::nullopt,
                                parts & 1 ? label : std::nullopt);
    EXPECT_EQ(manager->MountPointOfDevice(id), "/media/me/STICK") << parts;
  }
  // A volume known by its label alone needs the same label text.
  EXPECT_EQ(manager->MountPointOfDevice(MakeDeviceID(std::nullopt, std::nullopt, "stick")), "");
  // The all-zero ID stands for no volume, not for the volumes without identity.
  EXPECT_EQ(manager->MountPointOfDevice(CID()), "");
  EXPECT_EQ(MakeDeviceID(std::nullopt, std::nullopt, std::nullopt), CID());
}

TEST_F(DeviceManagerTest, TheDeviceIDAddsSerialAndSizeToTheLabelsKey) {
  const CID id = MakeDeviceID(5, 7, "USB");
  // The serial goes into word 0 and the size into word 1, each added to what the label's key holds
  // there: 5 to the first word and 7 to the second. This is why a missing part can simply be left
  // out of the sum.
  EXPECT_EQ(id.Word(0), CID("USB").Word(0) + 5);
  EXPECT_EQ(id.Word(1), CID("USB").Word(1) + 7);
  EXPECT_EQ(MakeDeviceID(5, std::nullopt, ""), CID::FromWords(5, 0));
  // Wrapping, not saturating.
  EXPECT_EQ(MakeDeviceID(~0ull, 2, std::nullopt), CID::FromWords(~0ull, 2));
  EXPECT_EQ(MakeDeviceID(2, std::nullopt, std::nullopt).Word(0) - 1,
            MakeDeviceID(1, std::nullopt, std::nullopt).Word(0));
}

TEST_F(DeviceManagerTest, AskingWhereAVolumeIsReadsTheMountTableAgain) {
  const CID stick = MakeDeviceID(kStick.serial, kStick.size, kStick.label);
  // Only the table changes; no one tells the manager. The look-up by device ID has to notice the
  // move by itself.
  mounts[2].mountPoint = "/run/media/me/STICK";
  EXPECT_EQ(manager->MountPointOfDevice(stick), "/run/media/me/STICK");
  // The same read that finds the new place also drops the record of the old one, and the new
  // record counts as OnDemand because a question, not a notification, brought it in.
  EXPECT_EQ(manager->FindDrive("/media/me/STICK"), nullptr);
  EXPECT_EQ(manager->FindDrive("/run/media/me/STICK")->origin, DriveOrigin::OnDemand);
  mounts.erase(mounts.begin() + 2);
  EXPECT_EQ(manager->MountPointOfDevice(stick), "");
  // Another volume at a known mount point replaces the record.
  mounts[1].drive = {0x9999, 1, "NEW", DriveKind::Fixed};
  EXPECT_EQ(manager->MountPointOfDevice(MakeDeviceID(std::nullopt, std::nullopt, "NEW")), "/home");
  EXPECT_EQ(manager->GetDriveLabel("/home"), "NEW");
  // The old volume's serial must no longer lead to /home, although the mount point itself is still
  // there.
  EXPECT_EQ(manager->MountPointOfDevice(MakeDeviceID(0x2222, std::nullopt, std::nullopt)), "");
}

TEST_F(DeviceManagerTest, AVolumeMountedTwiceIsFoundWhereItWasMountedFirst) {
  // Both rows carry the same identity, so the device ID cannot tell them apart and the order
  // decides: the earlier mount wins.
  mounts.push_back({"/srv/stick-again", kStick});
  EXPECT_EQ(manager->MountPointOfDevice(MakeDeviceID(kStick.serial, std::nullopt, std::nullopt)),
            "/media/me/STICK");
  manager->ForgetDrive("/media/me/STICK");
  // The row has to go along with the record. The next look-up reads the table again and would
  // otherwise meet the first mount there once more.
  mounts.erase(mounts.begin() + 2);
  EXPECT_EQ(manager->MountPointOfDevice(MakeDeviceID(kStick.serial, std::nullopt, std::nullopt)),
            "/srv/stick-again");
}

TEST_F(DeviceManagerTest, TheLocalLegsFindTheVolumesThroughTheApplicationsManager) {
  // DriveLegClassOfPath and the leg are given no manager, so the one under test has to be
  // installed for as long as they are used.
  const InstalledDeviceManager installed(manager.Peek());
  // The path also lies below "/", which is a fixed drive; the removable class shows that the
  // deeper mount point decides. The drive's kind then selects the class of leg.
  EXPECT_EQ(DriveLegClassOfPath("/media/me/STICK/DCIM"), CRemovableDriveLetterLeg::ClassKey());
  EXPECT_EQ(DriveLegClassOfPath("/mnt/share/x"), CMappedDriveLetterLeg::ClassKey());
  EXPECT_EQ(DriveLegClassOfPath("/home/me"), CFixedDriveLetter::ClassKey());

  CTTPtr<CRemovableDriveLetterLeg> leg(
      CreateObjectByClassKey(CRemovableDriveLetterLeg::ClassKey()));
  std::string remainder;
  // Parsing takes the mount point off the front together with the separator, and hands back what
  // is left for the legs that follow.
  ASSERT_TRUE(leg->ParseFromString("/media/me/STICK/DCIM", nullptr, nullptr, nullptr, remainder));
  EXPECT_EQ(remainder, "DCIM");
  std::string text;
  ASSERT_TRUE(leg->GetDisplayString(text));
  EXPECT_EQ(text, "STICK (/media/me/STICK)");
  // From here on the leg stands for the volume instead of the path it was parsed from. The next
  // steps move and then remove the mount without parsing again.
  leg->LSet(m_nBindDeviceState, 1);
  ASSERT_TRUE(leg->IsBound());
  mounts[2].mountPoint = "/media/me/STICK1";
  ASSERT_TRUE(leg->GetAsString(text));
  EXPECT_EQ(text, "/media/me/STICK1");
  mounts.erase(mounts.begin() + 2);
  // A bound volume that is not mounted is no failure: the call still succeeds, with a placeholder
  // text in place of a mount point, and leaves no error in the context.
  ASSERT_TRUE(leg->GetAsString(text));
  EXPECT_EQ(text, "Bound drive:");
  EXPECT_FALSE(context.HasError());
}

TEST(SystemDeviceManager, TheRootIsAFixedDrive) {
  ScopedErrorContext context;
  const CTTPtr<CDeviceManager> manager = NewManager(SystemMountRecords());
  const DriveRecord* root = manager.Peek()->FindDrive("/");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, DriveKind::Fixed);
  EXPECT_GT(root->size, 0u);
  // Kernel file systems such as /proc and /sys appear in the system's mount table too, but they
  // must not be taken for drives.
  EXPECT_EQ(manager.Peek()->FindDrive("/proc"), nullptr);
  EXPECT_EQ(manager.Peek()->FindDrive("/sys"), nullptr);
}

TEST(SystemDeviceManager, ATmpfsMountIsADrive) {
  const ScratchFolder scratch;
  const std::string folder = scratch / "mounted";
  mkdir(folder.c_str(), 0755);
  // The body runs in a child process, where a failed gtest expectation would not reach the parent.
  // It reports through its return value instead, with a different number for each failed step.
  const int result = RunWithPrivateMounts([&] {
    // A refused mount says nothing about the manager, so it leads to a skip and not to a failure.
    if (mount("qvtest", folder.c_str(), "tmpfs", 0, "size=4m") != 0) return kNoMountNamespace;
    const CTTPtr<CDeviceManager> manager = NewManager(SystemMountRecords());
    const DriveRecord* record = manager.Peek()->FindDrive(folder);
    if (!record) return 1;
    // The mount option size=4m and 4 << 20 are the same 4,194,304 bytes, so the recorded size must
    // be that of the mount itself.
    if (record->kind != DriveKind::Fixed || record->size != 4u << 20) return 2;
    return 0;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace for a tmpfs mount";
  EXPECT_EQ(result, 0);
}

// A stick bound at one mount point is found at the next one, and reads
// "Bound drive:" while it is not mounted. FAT's UUID is its serial; ext2's
// 128-bit UUID folds into one.
class BoundVolumeTest : public ::testing::TestWithParam<std::pair<LoopImage, uint64_t>> {};

TEST_P(BoundVolumeTest, ABoundVolumeFollowsItsMounts) {
  const LoopImage& volume = GetParam().first;
  const uint64_t serial = GetParam().second;
  if (const std::string reason = LoopMountSkipReason(volume); !reason.empty())
    GTEST_SKIP() << reason;
  const ScratchFolder scratch;
  const std::string image = scratch / "stick.img", first = scratch / "first",
                    second = scratch / "second";
  mkdir(first.c_str(), 0755);
  mkdir(second.c_str(), 0755);
  ASSERT_TRUE(MakeImage(volume, image));
  const int result = RunWithPrivateMounts([&] {
    // Mounted before the manager is created, so the volume is on record from the start. This test
    // does not start drive notifications; later changes are found by the look-ups alone.
    if (!MountOnLoop(image, first)) return kNoMountNamespace;
    ScopedErrorContext context;
    const CTTPtr<CDeviceManager> manager = NewManager(SystemMountRecords());
    const InstalledDeviceManager installed(manager.Peek());
    const DriveRecord* record = manager.Peek()->FindDrive(first);
    if (!record || record->serial != serial || record->label != volume.label) return 1;
    CTTPtr<CDriveLetterLegNoCase> leg(CreateObjectByClassKey(DriveLegClassOfPath(first + "/x")));
    if (!leg.Peek() || leg.Peek()->GetClassKey() != CFixedDriveLetter::ClassKey()) return 2;
    std::string text, remainder;
    // SetCharacteristics does here what setting the bind state did in the fixture test: after it
    // the leg follows the volume and not the folder it was parsed from.
    if (!leg->ParseFromString(first + "/x", nullptr, nullptr, nullptr, remainder) ||
        remainder != "x" || !leg->SetCharacteristics())
      return 3;
    if (!leg->GetDisplayString(text) || text != std::string(volume.label) + " (" + first + ")")
      return 4;
    // The same leg is asked while the volume is away and again when it is back at another folder.
    // Nothing is parsed in between, so only the volume's identity can lead to the second folder.
    if (!Unmount(first)) return 5;
    if (!leg->GetAsString(text) || text != "Bound drive:") return 6;
    if (!MountOnLoop(image, second)) return 7;
    if (!leg->GetAsString(text) || text != second) return 8;
    Unmount(second);
    return context.HasError() ? 9 : 0;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, 0);
}

// The file system's name becomes the suffix of the test name. gtest demands unique suffixes of
// letters, digits and underscores, so two images with the same file system would clash.
INSTANTIATE_TEST_SUITE_P(Images, BoundVolumeTest, ::testing::ValuesIn(kStickImages),
                         [](const auto& instance) {
                           return std::string(instance.param.first.fileSystem);
                         });

}  // namespace
}  // namespace qv::test
