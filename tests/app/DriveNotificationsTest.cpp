// Drives that come and go: the drive manager's arrivals and removals, their
// trace lines and events, first over a mount table the test hands it, then
// over real mounts whose changes reach the main window as message 0x8003.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "SystemEventsTestSupport.h"
#include "app/DeviceManager.h"
#include "app/MainWindowMessages.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/app/DeviceManagerSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

// Returns the test's vector as it is at the moment of the call, so a test stages a mount or a
// removal by editing the vector before it reports the change.
class LiveMounts final : public IMountRecordSource {
 public:
  explicit LiveMounts(std::vector<MountRecord>& mounts) : mounts_(mounts) {}
  std::vector<MountRecord> ReadMounts() override { return mounts_; }

 private:
  // Not a copy, or the rows added after the manager was created would stay invisible to it. The
  // vector must outlive the manager.
  std::vector<MountRecord>& mounts_;
};

// What the recorder notes for the event and mount point.
std::string Heard(const CID& event, const std::string& mountPoint) {
  return event.ToString() + ":" + mountPoint;
}

// The application's drive manager with a recorder on both its events.
class InstalledManager {
 public:
  // Takes over the caller's hold on the manager and installs that manager globally, which is how
  // OnDriveChange finds it without a parameter. The recorder is attached only after PostConstruct,
  // so it hears changes and nothing from the first read.
  explicit InstalledManager(CTTPtr<CDeviceManager> held)
      : manager(std::move(held)), installed(CDeviceManager::ClassKey(), manager.Peek()) {
    AddEventHandler(manager.Peek(), M_OnDeviceArrival, recorder.Peek());
    AddEventHandler(manager.Peek(), M_OnDeviceRemove, recorder.Peek());
  }
  // Inside this class the name hides the free function Heard, which builds the text of one
  // expected entry. This one returns the entries that were recorded.
  std::vector<std::string>& Heard() { return recorder.Peek()->m_Heard; }

  // The order of these members matters: the global registration is initialised from the manager,
  // so the manager has to be declared before it. In reverse, the registration also ends before the
  // manager is let go.
  CTTPtr<CDeviceManager> manager;
  ScopedGlobalObject installed;
  CTTPtr<CEventRecorder> recorder{new CEventRecorder()};
};

class DriveChangeTest : public ::testing::Test {
 protected:
  // Declared ahead of the manager, which reads it while the fixture is still being built. Both
  // rows are therefore on record as StartUp when a test begins, and index 1 is the stick.
  std::vector<MountRecord> mounts{
      {"/", {0x1111, 500000000000, "system", DriveKind::Fixed}},
      {"/media/me/STICK", {0x1234ABCD, 8000000000, "STICK", DriveKind::Removable}},
  };
  ShippedTexts texts;
  TraceRecorder trace;
  InstalledManager devices{NewManager(std::make_unique<LiveMounts>(mounts))};
  CDeviceManager& Manager() { return *devices.manager.Peek(); }
  ScopedErrorContext context;
};

TEST_F(DriveChangeTest, ANewMountIsRecordedLoggedAndAnnounced) {
  mounts.push_back({"/media/me/CARD", {0x77, 2000, "CARD", DriveKind::Removable}});
  // The row is added first because an arrival is checked against the table; a mount point that is
  // missing there is dropped without a word.
  OnDriveChange(true, "/media/me/CARD");
  const DriveRecord* card = Manager().FindDrive("/media/me/CARD");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->origin, DriveOrigin::Arrival);
  // The new mount can be found by its serial as well as by its path, so the arrival stored the
  // volume's whole identity.
  EXPECT_EQ(Manager().MountPointOfDevice(MakeDeviceID(0x77, std::nullopt, std::nullopt)),
            "/media/me/CARD");
  // The comparison covers the complete list, so a second announcement of the same mount would fail
  // here as well.
  EXPECT_EQ(devices.Heard(), std::vector<std::string>{Heard(M_OnDeviceArrival, "/media/me/CARD")});
  EXPECT_EQ(TraceRecorder::Lines(),
            std::vector<std::string>{"1000 The drive /media/me/CARD was attached."});
}

TEST_F(DriveChangeTest, AMountKnownSinceTheStartIsNotAnnouncedAgain) {
  // The report names a mount that the manager read at creation. Such a mount is no news: no event
  // is sent, and the origin stays StartUp.
  OnDriveChange(true, "/media/me/STICK");
  EXPECT_TRUE(devices.Heard().empty());
  EXPECT_EQ(Manager().FindDrive("/media/me/STICK")->origin, DriveOrigin::StartUp);
}

// A look-up may record a new mount before its notification is handled.
TEST_F(DriveChangeTest, AMountOnlyLookedAtOnRequestIsStillAnnounced) {
  mounts.push_back({"/media/me/CARD", {0x77, 2000, "CARD", DriveKind::Removable}});
  // Leaves a record with the origin OnDemand. That origin must not count as already announced, or
  // the listeners would miss a drive merely because someone asked about it first. The notification
  // turns it into Arrival.
  ASSERT_TRUE(Manager().CheckDrive("/media/me/CARD"));
  OnDriveChange(true, "/media/me/CARD");
  EXPECT_EQ(devices.Heard(), std::vector<std::string>{Heard(M_OnDeviceArrival, "/media/me/CARD")});
  EXPECT_EQ(Manager().FindDrive("/media/me/CARD")->origin, DriveOrigin::Arrival);
}

TEST_F(DriveChangeTest, AMountGoneBeforeItsNotificationIsHandledIsNeitherRecordedNorAnnounced) {
  // The table has no such row, as when a drive is pulled out before its message is handled. The
  // report alone must not create a record.
  OnDriveChange(true, "/media/me/GONE");
  EXPECT_EQ(Manager().FindDrive("/media/me/GONE"), nullptr);
  EXPECT_TRUE(devices.Heard().empty());
  EXPECT_TRUE(TraceRecorder::Lines().empty());
}

TEST_F(DriveChangeTest, ARemovalForgetsTheMountAndIsAnnouncedAlsoWithoutARecord) {
  // Erased before the removal is reported, since the look-up by device ID further down reads the
  // table again and would bring the stick back.
  mounts.erase(mounts.begin() + 1);
  OnDriveChange(false, "/media/me/STICK");
  // This mount point was neither in the table nor on record. Its removal is announced and traced
  // all the same, so a listener has to cope with a removal whose arrival it did not hear.
  OnDriveChange(false, "/media/me/NEVER");
  EXPECT_EQ(Manager().FindDrive("/media/me/STICK"), nullptr);
  EXPECT_EQ(Manager().MountPointOfDevice(MakeDeviceID(0x1234ABCD, std::nullopt, std::nullopt)), "");
  EXPECT_EQ(devices.Heard(),
            (std::vector<std::string>{Heard(M_OnDeviceRemove, "/media/me/STICK"),
                                      Heard(M_OnDeviceRemove, "/media/me/NEVER")}));
  EXPECT_EQ(TraceRecorder::Lines(),
            (std::vector<std::string>{"1000 The drive /media/me/STICK was removed.",
                                      "1000 The drive /media/me/NEVER was removed."}));
}

TEST_F(DriveChangeTest, WithoutADriveManagerNothingHappens) {
  // Hides the fixture's manager for this scope by installing null in its place. The recorder stays
  // attached to the hidden manager, so its silence shows that the report did not get through to
  // it.
  const ScopedGlobalObject none(CDeviceManager::ClassKey(), nullptr);
  OnDriveChange(false, "/media/me/STICK");
  EXPECT_TRUE(devices.Heard().empty());
}

TEST_F(DriveChangeTest, ALabelsDeviceIDTakesItsBytesInTheAnsiCodePage) {
  // Serial and size are zero, so the label is the only thing this volume can be found by. It ends
  // in one letter that takes two bytes in UTF-8, C3 84.
  mounts.push_back({"/media/me/FOTOS", {0, 0, "Fotos \xC3\x84", DriveKind::Removable}});
  OnDriveChange(true, "/media/me/FOTOS");
  // The key is computed from the single byte C4 that the code page has for that letter. Hashing
  // the UTF-8 bytes as they are would give another ID for the same label.
  EXPECT_EQ(MakeDeviceID(std::nullopt, std::nullopt, "Fotos \xC3\x84"),
            CID(std::string_view("Fotos \xC4")));
  EXPECT_EQ(
      Manager().MountPointOfDevice(MakeDeviceID(std::nullopt, std::nullopt, "Fotos \xC3\x84")),
      "/media/me/FOTOS");
}

// A child with mounts of its own: the manager over the real mount table
// watches it from the wait set; the changes come back as message 0x8003.
class RealMountChange {
 public:
  // Creates the manager but does not start the watch, so that the caller can report a failed start
  // with a code of its own.
  RealMountChange() : devices(NewManager(SystemMountRecords())) {}
  bool Start() { return devices.manager.Peek()->StartDriveNotifications(); }
  // Waits in the message loop because a change is handled there, some time after mount or umount
  // has returned. It searches everything heard so far, so it is true at once for an event that
  // came earlier; wait for a text that has not occurred yet.
  bool HeardWithin(const std::string& what) {
    return PumpUntil([&] {
      const auto& heard = devices.Heard();
      return std::find(heard.begin(), heard.end(), what) != heard.end();
    });
  }
  // Each change reached the main window as message 0x8003 from this process.
  bool PostedFromHere(size_t count) const {
    // The window keeps its messages, so the count is a running total: 1 after the mount, 2 after
    // the unmount. Equality also catches a change that was posted twice.
    const auto posted = window.Of(kDriveNotifyMessage);
    return posted.size() == count &&
           std::all_of(posted.begin(), posted.end(), [](const auto& message) {
             return message.second == static_cast<uint64_t>(getpid());
           });
  }

  ScopedErrorContext context;
  InstalledManager devices;
  MainWindowStandIn window;
};

TEST(RealDriveChange, ATmpfsMountAndUnmountReachTheMainWindowAndTheManager) {
  const ScratchFolder scratch;
  const std::string folder = scratch / "mounted";
  mkdir(folder.c_str(), 0755);
  const int result = RunWithPrivateMounts([&] {
    const ShippedTexts texts;
    const TraceRecorder trace;
    RealMountChange change;
    // The manager must exist and be watching before the mount is made. A mount already there when
    // the manager is created is recorded as StartUp and not announced, and the wait below would
    // not be met.
    if (!change.Start()) return 1;
    if (mount("qvtest", folder.c_str(), "tmpfs", 0, "size=4m") != 0) return kNoMountNamespace;
    if (!change.HeardWithin(Heard(M_OnDeviceArrival, folder))) return 2;
    const DriveRecord* record = change.devices.manager.Peek()->FindDrive(folder);
    // The record is read only after the announcement was heard. The origin Arrival tells that the
    // notification made it and not a look-up by the test.
    if (!record || record->origin != DriveOrigin::Arrival || record->size != 4u << 20) return 3;
    if (!change.PostedFromHere(1)) return 4;
    if (umount(folder.c_str()) != 0) return 5;
    if (!change.HeardWithin(Heard(M_OnDeviceRemove, folder))) return 6;
    // Two things have to hold after the removal: the record is gone, and exactly one more message
    // has reached the window.
    if (change.devices.manager.Peek()->FindDrive(folder) || !change.PostedFromHere(2)) return 7;
    const std::vector<std::string> expected{"1000 The drive " + folder + " was attached.",
                                            "1000 The drive " + folder + " was removed."};
    // The full trace is compared, so an extra line from another mount in the child's table would
    // fail the test too.
    return TraceRecorder::Lines() == expected ? 0 : 8;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "no private mount namespace for a tmpfs mount";
  EXPECT_EQ(result, 0);
}

// A stick made with its label and serial: its arrival carries them, it is
// found by each of the seven combinations of its identity, and its removal
// is announced.
class RealVolumeArrival : public ::testing::TestWithParam<std::pair<LoopImage, uint64_t>> {};

TEST_P(RealVolumeArrival, AStickArrivesWithItsIdentityAndIsRemoved) {
  // Named, not bound: the lambda below captures them.
  const LoopImage& volume = GetParam().first;
  const uint64_t serial = GetParam().second;
  if (const std::string reason = LoopMountSkipReason(volume); !reason.empty())
    GTEST_SKIP() << reason << "; the mount-table changes are tested on fixture texts";
  const ScratchFolder scratch;
  const std::string image = scratch / "stick.img", folder = scratch / "stick";
  mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(MakeImage(volume, image));
  const int result = RunWithPrivateMounts([&] {
    const ShippedTexts texts;
    const TraceRecorder trace;
    RealMountChange change;
    if (!change.Start()) return 1;
    if (!MountOnLoop(image, folder)) return kNoMountNamespace;
    if (!change.HeardWithin(Heard(M_OnDeviceArrival, folder))) return 2;
    CDeviceManager& manager = *change.devices.manager.Peek();
    const DriveRecord* record = manager.FindDrive(folder);
    // Label and serial are those the image was made with. The size is only required to be
    // non-zero, since it is not fixed by the test's parameters; the loop below uses the recorded
    // value.
    if (!record || record->label != volume.label || record->serial != serial || record->size == 0 ||
        record->origin != DriveOrigin::Arrival)
      return 3;
    if (TraceRecorder::Lines() !=
        std::vector<std::string>{"1000 The drive " + folder + " was attached."})
      return 4;
    // The same mask as in the fixture test, 4 for the serial, 2 for the size and 1 for the label,
    // now with the values of a real volume.
    for (unsigned parts = 1; parts <= 7; ++parts) {
      const CID id =
          MakeDeviceID(parts & 4 ? std::optional(record->serial) : std::nullopt,
                       parts & 2 ? std::optional(record->size) : std::nullopt,
                       parts & 1 ? std::optional<std::string_view>(volume.label) : std::nullopt);
      // Adding 10 keeps these codes, 11 to 17, apart from the step codes 1 to 6 and shows which
      // mix failed: 15 means serial and label without the size.
      if (manager.MountPointOfDevice(id) != folder) return 10 + static_cast<int>(parts);
    }
    if (!Unmount(folder)) return 5;
    if (!change.HeardWithin(Heard(M_OnDeviceRemove, folder))) return 6;
    return 0;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, 0);
}

// Runs the test once per stick image and names each run after its file system, which therefore has
// to be unique and valid in a gtest name.
INSTANTIATE_TEST_SUITE_P(Images, RealVolumeArrival, ::testing::ValuesIn(kStickImages),
                         [](const auto& instance) {
                           return std::string(instance.param.first.fileSystem);
                         });

}  // namespace
}  // namespace qv::test
