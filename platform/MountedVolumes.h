// The mounted volumes of this process with what tells them apart: where they
// are mounted, whether they are removable or on the network, and their
// label, serial and total size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct MountedVolume {
  std::string mountPoint;
  bool network = false;
  bool removable = false;  // a block device that can be taken away
  std::string label;
  uint64_t serial = 0;  // what the file system's UUID stands for; 0 without one
  uint64_t size = 0;    // total bytes; 0 for network mounts
};

// Every mount that can hold user files, in mount order, one per mount point.
// Kernel pseudo file systems are left out; network mounts are not asked for
// their size, since asking a server that has gone can take minutes.
std::vector<MountedVolume> ReadMountedVolumes(const char* mountInfoFile = "/proc/self/mountinfo");

}  // namespace qv
