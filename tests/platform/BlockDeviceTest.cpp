#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/BlockDevice.h"
#include "platform/MountTable.h"
#include "tests/support/LoopVolume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

TEST(BlockDevice, TheSerialAUuidStandsFor) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"1234-ABCD", 0x1234ABCD},
      {"1234-abcd", 0x1234ABCD},
      {"0123456789ABCDEF", 0x0123456789ABCDEF},
      {"01234567-89ab-cdef-0011-223344556677", 0x0123456789ABCDEFull ^ 0x0011223344556677ull},
      {"", 0},
      {"-", 0},
  };
  for (const auto& [uuid, serial] : cases) EXPECT_EQ(SerialFromUuid(uuid), serial) << uuid;
}

TEST(BlockDevice, AFileIsNoBlockDevice) {
  const test::ScratchFolder scratch;
  VolumeIdentity identity;
  EXPECT_FALSE(ReadVolumeIdentity(scratch.Path(), identity));
  EXPECT_FALSE(ReadVolumeIdentity("//nas/music", identity));
  EXPECT_FALSE(IsRemovableBlockDevice(scratch.Path()));
}

class LoopIdentityTest : public ::testing::TestWithParam<test::LoopImage> {};

TEST_P(LoopIdentityTest, AMountedImageShowsItsLabelAndUuid) {
  const test::LoopImage& volume = GetParam();
  if (const std::string reason = test::LoopMountSkipReason(volume); !reason.empty())
    GTEST_SKIP() << reason;
  const test::ScratchFolder scratch;
  const std::string image = scratch / "volume.img", folder = scratch / "mounted";
  mkdir(folder.c_str(), 0755);
  ASSERT_TRUE(test::MakeImage(volume, image));
  const int result = test::RunWithPrivateMounts([&] {
    if (!test::MountOnLoop(image, folder)) return test::kNoMountNamespace;
    std::vector<MountEntry> mounts;
    ReadMountTable(mounts);
    for (const MountEntry& mount : mounts) {
      if (mount.mountPoint != folder) continue;
      VolumeIdentity identity;
      if (!ReadVolumeIdentity(mount.source, identity)) return 1;
      if (identity.label != volume.label) return 2;
      if (SerialFromUuid(identity.uuid) != SerialFromUuid(volume.identity)) return 3;
      // A loop device is no removable disk.
      return IsRemovableBlockDevice(mount.source) ? 4 : 0;
    }
    return 5;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "the loop device could not be mounted";
  EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Images, LoopIdentityTest,
    ::testing::Values(test::LoopImage{"vfat", "QVSTICK", "1234ABCD"},
                      test::LoopImage{"ext2", "QVDISK", "01234567-89ab-cdef-0011-223344556677"}),
    [](const auto& instance) { return std::string(instance.param.fileSystem); });

}  // namespace
}  // namespace qv
