/*
 * Opens or creates a file and hands out its descriptor only after checking what is behind it.
 */
#include "platform/RuntimeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {
namespace {

enum class Owner { kThisUser, kAnyUser };

HRESULT OpenChecked(const std::string& path, int flags, mode_t mode, Owner owner,
                    FileHandle& handle) {
  // Not blocking: a FIFO planted in the place of the file would otherwise hang the open.
  const int fd = open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) {
    const int error = errno;
    // With O_NOFOLLOW, open fails with ELOOP when the last part of the path is a link.
    return error == ELOOP ? HResultFromWin32(kWin32AccessDenied) : HResultFromErrno(error);
  }
  struct stat info {};
  HRESULT hr = S_OK;
  // The checks use the descriptor, not the path, so they hold for the very file that was opened. A
  // private file found with mode 0644 is changed to 0600; a common one keeps its owner and mode.
  if (fstat(fd, &info) != 0)
    hr = HResultFromErrno(errno);
  else if (!S_ISREG(info.st_mode) || (owner == Owner::kThisUser && info.st_uid != geteuid()))
    hr = HResultFromWin32(kWin32AccessDenied);
  else if (owner == Owner::kThisUser && (info.st_mode & 07777) != mode && fchmod(fd, mode) != 0)
    hr = HResultFromErrno(errno);
  if (hr != S_OK) {
    close(fd);
    return hr;
  }
  handle = fd;
  return S_OK;
}

}  // namespace

HRESULT OpenPrivateRuntimeFile(const std::string& path, FileHandle& handle) {
  return OpenChecked(path, O_RDWR, 0600, Owner::kThisUser, handle);
}

HRESULT OpenCommonLockFile(const std::string& path, FileHandle& handle) {
  return OpenChecked(path, O_RDONLY, 0644, Owner::kAnyUser, handle);
}

}  // namespace qv
