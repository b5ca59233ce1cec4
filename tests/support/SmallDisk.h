// A small file system (64 KiB unless told) mounted at a folder, unmounted
// when the test ends; tests of full disks skip where it cannot be mounted.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace qv::test {

struct SmallDisk {
  explicit SmallDisk(std::string at, const std::string& size = "64k") : path(std::move(at)) {
    std::filesystem::create_directory(path);
    mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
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
