// A 64 KiB file system mounted at a new folder, unmounted when the test ends;
// tests of full disks skip where it cannot be mounted.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace qv::test {

struct SmallDisk {
  explicit SmallDisk(std::string at) : path(std::move(at)) {
    std::filesystem::create_directory(path);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted) umount2(path.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  std::string path;
  bool mounted;
};

}  // namespace qv::test
