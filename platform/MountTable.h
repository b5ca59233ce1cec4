// The mount table of this process, as /proc/self/mountinfo gives it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

struct MountEntry {
  std::string mountPoint;
  // The device path, the network source ("//server/share") or the name the
  // file system was mounted under.
  std::string source;
  std::string fileSystem;
  // The folder of the file system the mount shows: "/" for the whole of it,
  // another folder for a bind mount of a part.
  std::string root;
};

// The mounts in mount order, from the mountinfo file of this process or the
// one named; a later mount on the same point hides the earlier.
HRESULT ReadMountTable(std::vector<MountEntry>& mounts,
                       const char* mountInfoFile = "/proc/self/mountinfo");

// The kernel's own file systems (proc, sysfs, cgroup, devpts, ...), which hold
// no user files; tmpfs and overlay hold them and are not among these.
bool IsPseudoFileSystem(std::string_view type);
// File systems served over the network (cifs, smb3, nfs, nfs4, sshfs, the
// desktop's gvfs mounts).
bool IsNetworkFileSystem(std::string_view type);

}  // namespace qv
