/*
 * Answers questions about the file system behind a path or an open descriptor, and flushes it. The
 * functions share no state, and the path functions fill their result on success alone, except that
 * SyncVolumeOf sets `reached` either way.
 */
#include "platform/Volume.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Paths.h"

namespace qv {
namespace {

// Gives 0 for a failed call as well as for an id whose halves are equal, so callers must take 0 as
// "no serial". Halves 0x12 and 0x30 give 0x22.
uint32_t FileSystemSerial(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return 0;
  int halves[2];
  static_assert(sizeof halves == sizeof info.f_fsid);
  std::memcpy(halves, &info.f_fsid, sizeof halves);
  return static_cast<uint32_t>(halves[0]) ^ static_cast<uint32_t>(halves[1]);
}

bool FirstEntry(const std::string& folder, std::string& entryPath) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    entryPath = JoinPath(folder, name);
    found = true;
    break;
  }
  closedir(listing);
  return found;
}

}  // namespace

HRESULT RealPathOf(std::string_view path, std::string& real) {
  const HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  char* resolved = realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return HResultFromErrno(errno);
  real = resolved;
  std::free(resolved);
  return S_OK;
}

HRESULT MountPointOf(std::string_view path, std::string& mountPoint) {
  std::string current;
  if (const HRESULT hr = RealPathOf(path, current); hr != S_OK) return hr;
  struct stat info {};
  if (stat(current.c_str(), &info) != 0) return HResultFromErrno(errno);
  const dev_t device = info.st_dev;
  // Climbs while the parent is on the same device. With a file system mounted at /mnt/usb,
  // "/mnt/usb/a/b" climbs to "/mnt/usb" and stops there, because "/mnt" is on another device.
  // Links must be resolved first, since a link's parent may lie on a different file system.
  while (current != "/") {
    const std::string parent = SplitPath(current).parent;
    if (stat(parent.c_str(), &info) != 0) return HResultFromErrno(errno);
    if (info.st_dev != device) break;
    current = parent;
  }
  mountPoint = std::move(current);
  return S_OK;
}

HRESULT VolumeSerialOf(std::string_view folder, uint32_t& serial) {
  const HRESULT hr = CheckPath(folder);
  if (hr != S_OK) return hr;
  const std::string path(folder);
  uint32_t found = FileSystemSerial(path);
  std::string entry;
  if (found == 0 && FirstEntry(path, entry)) found = FileSystemSerial(entry);
  if (found == 0) return E_FAIL;
  serial = found;
  return S_OK;
}

HRESULT VolumeSizeOf(std::string_view folder, uint64_t& bytes) {
  const HRESULT hr = CheckPath(folder);
  if (hr != S_OK) return hr;
  struct statvfs info {};
  if (statvfs(std::string(folder).c_str(), &info) != 0) return HResultFromErrno(errno);
  // f_blocks counts units of f_frsize, not f_bsize. The cast makes the product 64 bits wide.
  bytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
  return S_OK;
}

std::optional<uint64_t> FreeBytesOf(int fd) {
  struct statvfs info {};
  if (fstatvfs(fd, &info) != 0) return std::nullopt;
  // f_bavail leaves out the blocks reserved for privileged users, unlike f_bfree.
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

HRESULT SyncVolumeOf(std::string_view folder, bool& reached) {
  const int fd = open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  reached = fd >= 0;
  if (!reached) return HResultFromErrno(errno);
  const int rc = syncfs(fd);
  // Saved at once because close may overwrite errno.
  const int error = errno;
  close(fd);
  return rc == 0 ? S_OK : HResultFromErrno(error);
}

}  // namespace qv
