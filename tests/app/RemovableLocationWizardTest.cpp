// The drive wizard over a real removable volume: a stick made with its label
// and serial is mounted on a loop device after the drive manager started
// watching the mount table. The box of a folder on it binds the location to
// that volume (its label, serial and size, as the volume itself gives them);
// the location then follows the volume to where it is mounted next, and the
// box off unbinds it again.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <optional>
#include <string>

#include "SystemEventsTestSupport.h"
#include "app/DeviceManager.h"
#include "app/MountRecordSource.h"
#include "framework/errors/ErrorReporting.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/PathDefinitions.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/WizardTestSupport.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// What went wrong in the child that mounts, as its exit code.
enum BindingStep : int {
  kBindingPassed = 0,
  kBindingNoNotifications,
  kBindingStickNotSeen,
  kBindingFolderNotMade,
  kBindingNotParsed,
  kBindingNotRemovable,
  kBindingStateNotShown,
  kBindingBoundAtFirst,
  kBindingNotBound,
  kBindingWrongLabel,
  kBindingWrongSerial,
  kBindingWrongSize,
  kBindingStickNotSeenElsewhere,
  kBindingNotFollowed,
  kBindingNotUnbound,
  kBindingErrorReported,
};

uint64_t SizeOfVolumeAt(const std::string& folder) {
  struct statvfs volume {};
  return statvfs(folder.c_str(), &volume) == 0 ? uint64_t{volume.f_blocks} * volume.f_frsize : 0;
}

class RemovableLocation : public ::testing::TestWithParam<std::pair<LoopImage, uint64_t>> {};

TEST_P(RemovableLocation, TheBoxBindsTheFolderToTheVolumeItLiesOn) {
  const LoopImage& stick = GetParam().first;
  const uint64_t serial = GetParam().second;
  if (const std::string reason = LoopMountSkipReason(stick); !reason.empty())
    GTEST_SKIP() << reason << "; the volume binding is tested only on a real volume";
  const ScratchFolder scratch;
  const std::string image = scratch / "stick.img";
  const std::string place = scratch / "stick", elsewhere = scratch / "elsewhere";
  for (const std::string& folder : {place, elsewhere}) fs::create_directories(folder);
  ASSERT_TRUE(MakeImage(stick, image));

  const int result = RunWithPrivateMounts([&]() -> int {
    // The main window hands the mount table's changes to the drive manager.
    const MainWindowStandIn window;
    CTTPtr<CDeviceManager> devices{new CDeviceManager(SystemMountRecords())};
    devices.Peek()->PostConstruct();
    const ScopedGlobalObject installed{CDeviceManager::ClassKey(), devices.Peek()};
    if (!devices.Peek()->StartDriveNotifications()) return kBindingNoNotifications;
    const auto seenAt = [&](const std::string& mountPoint) {
      return PumpUntil([&] {
        const DriveRecord* drive = devices.Peek()->FindDrive(mountPoint);
        return drive && drive->label == stick.label && drive->serial == serial;
      });
    };
    ScopedErrorContext context;
    std::optional<LoopMount> mounted(std::in_place, stick, image, place);
    if (!mounted->IsMounted()) return kNoMountNamespace;
    if (!seenAt(place)) return kBindingStickNotSeen;
    std::error_code error;
    if (!fs::create_directories(place + "/Photos", error)) return kBindingFolderNotMade;
    CPathBasePtr device, rest;
    if (!CFuncPathDefinitions::CreatePathFromString(place + "/Photos", device, rest)) return kBindingNotParsed;
    WizardDriver wizard("C_CWindowsBasedPathWizard", device, rest);
    CPathBasePtr leg;
    if (!wizard.Base()->GetDeviceLeg(leg) || leg->GetClassKey() != CRemovableDriveLetterLeg::ClassKey())
      return kBindingNotRemovable;
    if (!wizard.Visible("m_nPathDefinedState")) return kBindingStateNotShown;
    if (wizard.Get("m_nPathDefinedState").GetInt() != 0) return kBindingBoundAtFirst;

    wizard.Set("m_nPathDefinedState", DaValue(int64_t{1}));
    if (wizard.Get("m_nPathDefinedState").GetInt() != 1 ||
        wizard.Member("m_nPathDefinedState").GetInt() != CCharacteristicsDriveLegNoCase::kBoundToVolume)
      return kBindingNotBound;
    if (TextIn(wizard.Member("m_spVolumeLabel")) != stick.label) return kBindingWrongLabel;
    if (static_cast<uint64_t>(wizard.Member("m_nVolumeSerialNumber").GetInt()) != serial) return kBindingWrongSerial;
    const uint64_t size = SizeOfVolumeAt(place);
    if (size == 0 || static_cast<uint64_t>(wizard.Member("m_nVolumeSize").GetInt()) != size) return kBindingWrongSize;

    // The volume taken out and put in at another place: the location is there.
    mounted.reset();
    mounted.emplace(stick, image, elsewhere);
    if (!mounted->IsMounted()) return kNoMountNamespace;
    if (!seenAt(elsewhere)) return kBindingStickNotSeenElsewhere;
    if (TextIn(wizard.Get("property_URL")) != elsewhere + "/Photos") return kBindingNotFollowed;

    wizard.Set("m_nPathDefinedState", DaValue(int64_t{0}));
    if (wizard.Get("m_nPathDefinedState").GetInt() != 0 || wizard.Member("m_nVolumeSerialNumber").GetInt() != 0 ||
        wizard.Member("m_nVolumeSize").GetInt() != 0 || !TextIn(wizard.Member("m_spVolumeLabel")).empty())
      return kBindingNotUnbound;
    return context.HasError() ? kBindingErrorReported : kBindingPassed;
  });
  if (result == kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, kBindingPassed);
}

INSTANTIATE_TEST_SUITE_P(Images, RemovableLocation, ::testing::ValuesIn(kStickImages),
                         [](const auto& instance) { return std::string(instance.param.first.fileSystem); });

}  // namespace
}  // namespace qv::test
