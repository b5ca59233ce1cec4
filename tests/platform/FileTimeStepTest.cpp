/*
 * Measures the step in which a file system keeps file times, by probing with a file that must be
 * gone afterwards. One test mounts two file systems of known precision and compares the steps; the
 * other shows that 0 is the answer when the probe cannot be created.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/FileTimeStep.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScratchFolder;

// Each file system mounted in a child with mounts of its own: tmpfs keeps the
// kernel's nanoseconds, ext2 with 128-byte inodes whole seconds.
TEST(FileTimeStep, TheStepOfEachFileSystemAndNoProbeLeftBehind) {
  if (geteuid() != 0 || !test::HasProgram("mkfs.ext2"))
    GTEST_SKIP() << "mounting file systems needs root and mkfs.ext2";
  const ScratchFolder scratch;
  const std::string image = scratch / "seconds.img", fine = scratch / "fine",
                    seconds = scratch / "seconds";
  mkdir(fine.c_str(), 0755);
  mkdir(seconds.c_str(), 0755);
  // Inodes of 128 bytes have no room for nanoseconds. The -F lets mkfs work on a plain file
  // instead of a device.
  ASSERT_EQ(test::RunProgram({"mkfs.ext2", "-q", "-F", "-I", "128", image, "8192"}), 0);
  const int result = test::RunWithPrivateMounts([&] {
    if (mount("none", fine.c_str(), "tmpfs", 0, nullptr) != 0 ||
        test::RunProgram({"mount", "-o", "loop", image, seconds}) != 0)
      return test::kNoMountNamespace;
    if (ProbeFileTimeStep(fine + "/probe") != 1) return 1;
    // Steps count units of 100 ns: 10,000,000 of them make one second, and the 1 for tmpfs is the
    // finest step.
    if (ProbeFileTimeStep(seconds + "/probe") != 10'000'000) return 2;
    // Looked at before the unmounting, after which these paths would show only the empty mount
    // folders.
    if (test::PathExists(fine + "/probe") || test::PathExists(seconds + "/probe")) return 3;
    umount(seconds.c_str());
    umount(fine.c_str());
    return 0;
  });
  if (result == test::kNoMountNamespace) GTEST_SKIP() << "the file systems could not be mounted";
  EXPECT_EQ(result, 0) << "1: tmpfs, 2: ext2 of whole seconds, 3: a probe left behind";
}

TEST(FileTimeStep, NoStepWhereNoFileCanBeMade) {
  const ScratchFolder scratch;
  test::WriteFile(scratch / "taken", "mine");
  EXPECT_EQ(ProbeFileTimeStep(scratch / "taken"), 0) << "a name taken already is never opened";
  EXPECT_EQ(test::ReadFile(scratch / "taken"), "mine");
  EXPECT_EQ(ProbeFileTimeStep(scratch / "no folder/probe"), 0);
}

}  // namespace
}  // namespace qv
