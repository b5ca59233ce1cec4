#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/MountMonitor.h"
#include "platform/MountTable.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

TEST(MountTable, ReadsMountInfoWithItsEscapes) {
  const test::ScratchFolder scratch;
  const std::string file = scratch / "mountinfo";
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

// The user mounts of a mountinfo text.
std::vector<MountEntry> UserMountsOf(const test::ScratchFolder& scratch, const std::string& text) {
  const std::string file = scratch / "mountinfo";
  test::WriteFile(file, text);
  std::vector<MountEntry> table;
  EXPECT_EQ(ReadMountTable(table, file.c_str()), S_OK);
  return UserMounts(table);
}

std::vector<std::string> Described(const std::vector<MountChange>& changes) {
  std::vector<std::string> texts;
  for (const MountChange& change : changes)
    texts.push_back((change.arrival ? "+" : "-") + change.mountPoint);
  return texts;
}

constexpr char kBase[] =
    "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
    "21 27 0:20 / /proc rw - proc proc rw\n"
    "30 27 0:30 / /run rw - tmpfs tmpfs rw\n";

TEST(MountTable, UserMountsLeaveOutPseudoFileSystemsAndHiddenMounts) {
  const test::ScratchFolder scratch;
  const std::vector<MountEntry> mounts =
      UserMountsOf(scratch, std::string(kBase) +
                                "41 27 8:17 / /mnt/x rw - ext4 /dev/sdb1 rw\n"
                                "42 41 8:33 / /mnt/x rw - vfat /dev/sdc1 rw\n");
  std::vector<std::string> points;
  for (const MountEntry& mount : mounts) points.push_back(mount.mountPoint + "=" + mount.source);
  EXPECT_EQ(points, (std::vector<std::string>{"/=/dev/vda", "/run=tmpfs", "/mnt/x=/dev/sdc1"}));
  EXPECT_EQ(mounts.back().mountId, 42);
}

TEST(MountTable, TheDifferenceOfTwoTablesIsTheMountPointsThatWentAndCame) {
  const test::ScratchFolder scratch;
  const auto before =
      UserMountsOf(scratch, std::string(kBase) +
                                "41 27 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
                                "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                                "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n");
  struct Case {
    const char* what;
    std::string after;
    std::vector<std::string> changes;
  } cases[] = {
      {"nothing changed",
       std::string(kBase) + "41 27 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
                            "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n",
       {}},
      {"a remount keeps its number",
       std::string(kBase) + "41 27 8:17 / /media/me/STICK ro - vfat /dev/sdb1 ro\n"
                            "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n",
       {}},
      {"a stick taken out, another put in",
       std::string(kBase) + "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n"
                            "60 27 8:49 / /media/me/CARD rw - exfat /dev/sdd1 rw\n",
       {"-/media/me/STICK", "+/media/me/CARD"}},
      {"another device at the same point",
       std::string(kBase) + "61 27 8:49 / /media/me/STICK rw - vfat /dev/sdd1 rw\n"
                            "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n",
       {"-/media/me/STICK", "+/media/me/STICK"}},
      {"the same stick mounted again",
       std::string(kBase) + "62 27 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
                            "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n",
       {"-/media/me/STICK", "+/media/me/STICK"}},
      {"a mount over a mount point hides it",
       std::string(kBase) + "41 27 8:17 / /media/me/STICK rw - vfat /dev/sdb1 rw\n"
                            "50 27 8:33 / /media/me/DISK rw - ext4 /dev/sdc1 rw\n"
                            "52 27 0:50 / /mnt/share rw - cifs //nas/music rw\n"
                            "63 50 0:63 / /media/me/DISK rw - tmpfs none rw\n",
       {"-/media/me/DISK", "+/media/me/DISK"}},
      {"everything unmounted",
       std::string(kBase),
       {"-/media/me/STICK", "-/media/me/DISK", "-/mnt/share"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Described(DiffMounts(before, UserMountsOf(scratch, c.after))), c.changes) << c.what;
}

TEST(MountTable, ThePathsMountIsTheLongestMountPointAboveIt) {
  const test::ScratchFolder scratch;
  const auto mounts =
      UserMountsOf(scratch, std::string(kBase) +
                                "41 27 8:17 / /media/me/ST rw - vfat /dev/sdb1 rw\n"
                                "42 27 8:18 / /media/me/STICK rw - vfat /dev/sdb2 rw\n");
  const auto point = [&](std::string_view path) {
    const MountEntry* mount = MountHoldingPath(mounts, path);
    return mount ? mount->mountPoint : std::string("none");
  };
  EXPECT_EQ(point("/media/me/STICK/DCIM"), "/media/me/STICK");
  EXPECT_EQ(point("/media/me/STICK"), "/media/me/STICK");
  EXPECT_EQ(point("/media/me/STICKER"), "/");
  EXPECT_EQ(point("/media/me/ST/a"), "/media/me/ST");
  EXPECT_EQ(point("/run"), "/run");
  EXPECT_EQ(point("relative"), "none");
  EXPECT_TRUE(IsCaseInsensitiveFileSystem("vfat"));
  EXPECT_TRUE(IsCaseInsensitiveFileSystem("cifs"));
  EXPECT_FALSE(IsCaseInsensitiveFileSystem("ext4"));
}

TEST(MountMonitor, AMountSignalsTheMonitorUntilTheChangeIsTaken) {
  const test::ScratchFolder scratch;
  const std::string folder = scratch / "mounted";
  mkdir(folder.c_str(), 0755);
  const int result = test::RunWithPrivateMounts([&] {
    MountMonitor monitor;
    if (monitor.Open() != S_OK) return 1;
    pollfd ready{monitor.WaitFd(), POLLIN, 0};
    if (poll(&ready, 1, 0) != 0 && monitor.ClaimSignal()) return 2;
    if (mount("qvtest", folder.c_str(), "tmpfs", 0, "size=1m") != 0) return test::kNoMountNamespace;
    if (poll(&ready, 1, 5000) != 1 || !monitor.ClaimSignal()) return 3;
    if (poll(&ready, 1, 0) != 0 && monitor.ClaimSignal()) return 4;
    if (umount(folder.c_str()) != 0 || poll(&ready, 1, 5000) != 1 || !monitor.ClaimSignal())
      return 5;
    return 0;
  });
  if (result == test::kNoMountNamespace)
    GTEST_SKIP() << "no private mount namespace for a tmpfs mount";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace qv
