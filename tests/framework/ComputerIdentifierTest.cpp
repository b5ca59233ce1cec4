/*
 * Checks the number that identifies a computer: the serial of the drive holding the base folder
 * or, if that is unusable, a sum folded from the machine id.
 */
#include <gtest/gtest.h>

#include "framework/core/Globals.h"
#include "framework/system/ComputerIdentifier.h"
#include "framework/system/SystemPaths.h"
#include "tests/support/ScratchFolder.h"

namespace {

using qv::test::ScratchFolder;

// Each of the six bytes is shifted four bits less than the one before, from 20 down to 0, and
// added with carry. For the fourth case: 0x1A0000 + 0x2B000 + 0x3C00 + 0x4D0 + 0x5E = 0x1CF12E.
// Later bytes do not count.
TEST(ComputerIdentifier, TheFirstSixBytesFoldIntoOverlappingSums) {
  struct Case {
    qv::MachineId bytes;
    uint32_t identifier;
  } cases[] = {
      {{}, 0},
      {{1, 0, 0, 0, 0, 0}, 0x100000},
      {{0, 0, 0, 0, 0, 1}, 0x1},
      {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0x1CF12E},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x10FFFFEF},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 1, 2, 3, 4},
       0x10FFFFEF},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FoldMachineId(c.bytes), c.identifier) << std::hex << c.identifier;
}

class AppBaseFolderForId : public testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so the changed base folder does not leak into
  // other tests.
  void TearDown() override { CThreadGlobals::Instance().SetBaseFolder(saved_); }

 private:
  std::string saved_ = CThreadGlobals::Instance().BaseFolder();
};

TEST_F(AppBaseFolderForId, TheIdentifierIsTheDriveSerialOrTheFoldedMachineId) {
  const ScratchFolder scratch;
  CThreadGlobals::Instance().SetBaseFolder(scratch.Path());
  std::string root;
  ASSERT_EQ(GetAppDriveRoot(root), qv::S_OK);
  uint32_t serial = 0;
  const bool serialUsable =
      GetVolumeSerial(root, serial) == qv::S_OK && serial >= 2 && serial <= 0xFFFFFFFE;
  qv::MachineId machineId{};
  uint32_t expected = serialUsable ? serial : 0;
  if (!serialUsable && qv::ReadMachineId(machineId) == qv::S_OK)
    expected = FoldMachineId(machineId);

  // Preset to a value that shows whether the call writes its output: on failure it has to become
  // 0.
  uint32_t identifier = 7;
  EXPECT_EQ(GetAdapterAddress(identifier), expected != 0 ? qv::S_OK : qv::E_FAIL);
  EXPECT_EQ(identifier, expected);

  CThreadGlobals::Instance().SetBaseFolder(scratch / "missing");
  EXPECT_EQ(static_cast<uint32_t>(GetAdapterAddress(identifier)), 0x80070002u);
}

}  // namespace
