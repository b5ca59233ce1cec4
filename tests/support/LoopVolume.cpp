#include "tests/support/LoopVolume.h"

#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/Programs.h"

namespace qv::test {
namespace {

bool KernelKnows(const std::string& fileSystem) {
  std::ifstream known("/proc/filesystems");
  for (std::string line; std::getline(known, line);)
    if (line.substr(line.find_last_of('\t') + 1) == fileSystem) return true;
  return false;
}

std::string MakerOf(const LoopImage& image) {
  return std::string(image.fileSystem) == "vfat" ? "mkfs.vfat" : "mkfs.ext2";
}

}  // namespace

std::string LoopMountSkipReason(const LoopImage& image) {
  if (geteuid() != 0) return "loop mounts need root";
  if (access("/dev/loop-control", W_OK) != 0) return "no loop devices";
  if (!HasProgram(MakerOf(image))) return MakerOf(image) + " is not installed";
  if (!KernelKnows(image.fileSystem))
    return std::string("the kernel cannot mount ") + image.fileSystem;
  return {};
}

bool MakeImage(const LoopImage& image, const std::string& file) {
  if (MakerOf(image) == "mkfs.vfat")
    return RunProgram({"mkfs.vfat", "-C", "-n", image.label, "-i", image.identity, file, "8192"}) ==
           0;
  return RunProgram(
             {"mkfs.ext2", "-q", "-F", "-L", image.label, "-U", image.identity, file, "8192"}) == 0;
}

bool MountOnLoop(const std::string& file, const std::string& folder) {
  return RunProgram({"mount", "-o", "loop", file, folder}) == 0;
}

bool Unmount(const std::string& folder) { return umount(folder.c_str()) == 0; }

}  // namespace qv::test
