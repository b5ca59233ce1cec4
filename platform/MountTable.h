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
  // The file system's own options ("tz=UTC,uid=1000" for a vfat mount).
  std::string options;
  // The kernel's number of this mount: a new mount gets a new one, a remount
  // keeps it.
  int mountId = 0;
};

// The mounts in mount order, from the mountinfo file of this process or the
// one named; a later mount on the same point hides the earlier.
HRESULT ReadMountTable(std::vector<MountEntry>& mounts,
                       const char* mountInfoFile = "/proc/self/mountinfo");

// The mount that holds the existing path (the last one mounted on its mount
// point); E_FAIL when the table names no such mount.
HRESULT FindMountOf(std::string_view path, MountEntry& mount,
                    const char* mountInfoFile = "/proc/self/mountinfo");
// The mounts that can hold user files, in mount order, one per mount point:
// kernel pseudo file systems are left out, and of two mounts on the same point
// the later one, which hides the earlier, stays.
std::vector<MountEntry> UserMounts(const std::vector<MountEntry>& table);

// What changed between two lists of user mounts: a mount point that went, or
// that now shows another mount (another mount ID or source), is a removal;
// one that came, or that shows another mount, an arrival. Every removal comes
// before every arrival, each group in the order of its list.
struct MountChange {
  std::string mountPoint;
  bool arrival = false;
};
std::vector<MountChange> DiffMounts(const std::vector<MountEntry>& before,
                                    const std::vector<MountEntry>& after);

// The mount that holds the absolute path: the one with the longest mount point
// that is the path or a folder above it; null when none is.
const MountEntry* MountHoldingPath(const std::vector<MountEntry>& mounts, std::string_view path);
// The answer points into the table, so a table about to die cannot be asked.
const MountEntry* MountHoldingPath(std::vector<MountEntry>&& mounts,
                                   std::string_view path) = delete;

// File systems whose names compare without regard to case (FAT, exFAT, NTFS,
// SMB shares).
bool IsCaseInsensitiveFileSystem(std::string_view type);

// The kernel's own file systems (proc, sysfs, cgroup, devpts, ...), which hold
// no user files; tmpfs and overlay hold them and are not among these.
bool IsPseudoFileSystem(std::string_view type);
// File systems served over the network (cifs, smb3, nfs, nfs4, sshfs, the
// desktop's gvfs mounts).
bool IsNetworkFileSystem(std::string_view type);

}  // namespace qv
