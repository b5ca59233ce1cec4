/*
 * Asks the stat program for the mount point and file-system id of real paths and expects the
 * volume functions to agree, so nothing about the machine is fixed here.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Volume.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// `stat -f -c %i` prints the file-system id as one 64-bit hexadecimal number.
uint32_t SerialFromTool(const std::string& path) {
  const uint64_t id =
      std::strtoull(test::ToolOutput("stat -f -c %i '" + path + "'").c_str(), nullptr, 16);
  // Folds the 64-bit id into 32 bits by XOR of its halves: 0x0000000100000003 gives 1 ^ 3 = 2.
  return static_cast<uint32_t>(id >> 32) ^ static_cast<uint32_t>(id);
}

TEST(Volume, MountPointsMatchTheStatTool) {
  const ScratchFolder scratch;
  // The list mixes a fresh folder, a path inside /proc, the root, a second mount and a path ending
  // in "/.".
  for (const std::string& path : {scratch.Path(), std::string("/proc/self"), std::string("/"),
                                  std::string("/dev/shm"), scratch / "."}) {
    std::string mountPoint;
    ASSERT_EQ(MountPointOf(path, mountPoint), S_OK) << path;
    EXPECT_EQ(mountPoint, test::ToolOutput("stat -c %m '" + path + "'")) << path;
  }
  std::string mountPoint;
  EXPECT_EQ(MountPointOf(scratch / "missing", mountPoint), HResultFromErrno(ENOENT));
}

TEST(Volume, SerialsComeFromTheFileSystemId) {
  const ScratchFolder scratch;
  for (const std::string& path :
       {scratch.Path(), std::string("/"), std::string("/proc"), std::string("/dev/shm")}) {
    uint32_t serial = 0;
    ASSERT_EQ(VolumeSerialOf(path, serial), S_OK) << path;
    EXPECT_EQ(serial, SerialFromTool(path)) << path;
  }
}

}  // namespace
}  // namespace qv
