/*
 * Reads a handwritten mountinfo file and the process's own table through ReadMountTable, then
 * checks how file system types are classified. A successful read gives one entry per line, in the
 * order of the lines, and a file that cannot be opened gives something other than S_OK.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/MountTable.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

TEST(MountTable, ReadsMountInfoWithItsEscapes) {
  const test::ScratchFolder scratch;
  const std::string file = scratch / "mountinfo";
  // The fourth and fifth fields are the root and the mount point; the type and the source follow
  // the lone dash. The kernel writes a space as an octal escape: 040 is 4 * 8 = 32, the code of a
  // space.
  test::WriteFile(file,
                  "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                  "41 27 8:17 / /media/me/MY\\040STICK rw - vfat /dev/sdb1 rw,uid=1000\n"
                  "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n"
                  "60 27 254:0 /srv/data /mnt/bound rw - ext4 /dev/vda rw\n"
                  "21 27 0:20 / /proc rw - proc proc rw\n");
  std::vector<MountEntry> mounts;
  ASSERT_EQ(ReadMountTable(mounts, file.c_str()), S_OK);
  ASSERT_EQ(mounts.size(), 5u);
  EXPECT_EQ(mounts[0].mountPoint, "/");
  EXPECT_EQ(mounts[0].source, "/dev/vda");
  EXPECT_EQ(mounts[1].mountPoint, "/media/me/MY STICK");
  EXPECT_EQ(mounts[1].fileSystem, "vfat");
  EXPECT_EQ(mounts[2].source, "//nas/music");
  // A bind mount shows the folder that was mounted as its root, where a whole file system shows
  // "/".
  EXPECT_EQ(mounts[3].root, "/srv/data");
  EXPECT_EQ(mounts[4].fileSystem, "proc");
  EXPECT_NE(ReadMountTable(mounts, (scratch / "missing").c_str()), S_OK);
}

TEST(MountTable, TheProcessHasARoot) {
  std::vector<MountEntry> mounts;
  ASSERT_EQ(ReadMountTable(mounts), S_OK);
  EXPECT_TRUE(std::any_of(mounts.begin(), mounts.end(),
                          [](const MountEntry& mount) { return mount.mountPoint == "/"; }));
}

TEST(MountTable, FileSystemKinds) {
  struct Case {
    const char* type;
    bool pseudo;
    bool network;
  };
  // tmpfs and overlay count as neither kind, and the two FUSE types listed count as network ones.
  const Case cases[] = {
      {"proc", true, false},   {"sysfs", true, false},      {"cgroup2", true, false},
      {"devpts", true, false}, {"tmpfs", false, false},     {"overlay", false, false},
      {"ext4", false, false},  {"vfat", false, false},      {"exfat", false, false},
      {"cifs", false, true},   {"smb3", false, true},       {"nfs", false, true},
      {"nfs4", false, true},   {"fuse.sshfs", false, true}, {"fuse.gvfsd-fuse", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPseudoFileSystem(c.type), c.pseudo) << c.type;
    EXPECT_EQ(IsNetworkFileSystem(c.type), c.network) << c.type;
  }
}

}  // namespace
}  // namespace qv
