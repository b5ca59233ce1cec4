/*
 * Notes a file's identity and swaps a finished temporary file in for an archive. A save creates
 * the sibling file, fills it, compares a fresh identity with the one noted at opening, then
 * replaces. The sibling shares the target's folder because rename works only within one file
 * system.
 */
#include "storage/local/archive/ArchiveReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Paths.h"
#include "platform/TempFile.h"

namespace qv {
namespace {

HRESULT SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return HResultFromErrno(errno);
  const int synced = fsync(fd);
  // Saved at once, since close may overwrite errno before the result is judged.
  const int error = errno;
  close(fd);
  return synced == 0 ? S_OK : HResultFromErrno(error);
}

}  // namespace

HRESULT NoteFileIdentity(const std::string& path, FileIdentity& identity) {
  identity = FileIdentity{};
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? S_OK : HResultFromErrno(errno);
  identity.exists = true;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedSeconds = info.st_mtim.tv_sec;
  identity.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return S_OK;
}

HRESULT CreateSiblingTempFile(const std::string& target, std::string& temp) {
  const PathParts parts = SplitPath(target);
  // A dot name: file managers and listings of the folder pass it over.
  return CreateUniqueTempFile(temp, JoinPath(parts.parent, "." + parts.name), "tmp");
}

HRESULT ReplaceWithFile(const std::string& temp, const std::string& target) {
  HRESULT hr = SyncPath(temp, O_RDONLY);
  if (Failed(hr)) return hr;
  struct stat old {};
  // Keeps the permission and special bits and drops the file type: mode 0100644 becomes 0644. Done
  // before the rename, so the new archive appears with its final mode.
  if (stat(target.c_str(), &old) == 0 && chmod(temp.c_str(), old.st_mode & 07777) != 0)
    return HResultFromErrno(errno);
  if (rename(temp.c_str(), target.c_str()) != 0) return HResultFromErrno(errno);
  // The new name must survive a crash as well as the new content.
  SyncPath(SplitPath(target).parent, O_RDONLY | O_DIRECTORY);
  return S_OK;
}

}  // namespace qv
