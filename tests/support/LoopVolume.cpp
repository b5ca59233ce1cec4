/*
 * Makes small volumes in image files and mounts them, either through the mount program or, in
 * LoopMount, by driving the loop device directly. LoopMount binds the file to a free device, marks
 * the device to clear itself, then mounts it; the destructor goes the opposite way.
 */
#include "tests/support/LoopVolume.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "tests/support/Programs.h"

namespace qv::test {
namespace {

bool KernelKnows(const std::string& fileSystem) {
  std::ifstream known("/proc/filesystems");
  // A line is "nodev", a tab and the name, or just a tab and the name: "\text2" gives "ext2". A
  // line without a tab is compared whole, as npos + 1 is 0.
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
  // The size counts blocks of 1 KiB: 8192 * 1024 bytes are 8 MiB.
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

LoopMount::LoopMount(const LoopImage& image, const std::string& file, const std::string& folder)
    : folder_(folder) {
  const int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  const int backing = open(file.c_str(), O_RDWR | O_CLOEXEC);
  std::string device;
  // Another process may take the free device first: then ask again.
  for (int attempt = 0; attempt < 5 && control >= 0 && backing >= 0 && device_ < 0; ++attempt) {
    const int number = ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    device = "/dev/loop" + std::to_string(number);
    device_ = open(device.c_str(), O_RDWR | O_CLOEXEC);
    if (device_ >= 0 && ioctl(device_, LOOP_SET_FD, backing) != 0) {
      close(device_);
      device_ = -1;
    }
  }
  // The bound loop device holds its own reference to the file, so this descriptor is no longer
  // needed.
  if (backing >= 0) close(backing);
  if (control >= 0) close(control);
  if (device_ < 0) return;
  loop_info64 info{};
  // Autoclear acts at the last close, so device_ stays open until the mount holds the device too.
  info.lo_flags = LO_FLAGS_AUTOCLEAR;
  std::strncpy(reinterpret_cast<char*>(info.lo_file_name), file.c_str(), LO_NAME_SIZE - 1);
  mounted_ = ioctl(device_, LOOP_SET_STATUS64, &info) == 0 &&
             mount(device.c_str(), folder_.c_str(), image.fileSystem, 0, nullptr) == 0;
}

LoopMount::~LoopMount() {
  Unmount();
  if (device_ < 0) return;
  // Already gone when the unmount cleared it; that answer is no failure.
  ioctl(device_, LOOP_CLR_FD);
  close(device_);
}

bool LoopMount::Unmount() {
  // A failed unmount leaves mounted_ set, so the destructor tries again; a volume never mounted
  // counts as gone.
  if (mounted_ && umount(folder_.c_str()) == 0) mounted_ = false;
  return !mounted_;
}

}  // namespace qv::test
