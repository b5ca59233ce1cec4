/*
 * Creates folders and appends to files with owner-only modes, turning errno into the program's
 * error codes.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

HRESULT MakePrivateFolderWithParents(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return E_INVALIDARG;
  // Each level from the top; only the missing ones are made.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    // The search starts at 1 to skip a leading "/": "/a/b" gives "/a", then "/a/b". At npos the
    // level is the whole path.
    const std::string level(path.substr(0, end));
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return HResultFromErrno(errno);
    if (end == std::string_view::npos) break;
  }
  // EEXIST also comes when a file has the name, so the last level must prove to be a folder.
  struct stat info {};
  const std::string folder(path);
  if (stat(folder.c_str(), &info) != 0) return HResultFromErrno(errno);
  return S_ISDIR(info.st_mode) ? S_OK : HResultFromWin32(kWin32AccessDenied);
}

Win32Code AppendToPrivateFile(const std::string& path, std::span<const uint8_t> bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Win32ErrorFromErrno(errno);
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  Win32Code code = 0;
  // A short write sets no errno; it is reported as a full disk.
  if (written < 0)
    code = Win32ErrorFromErrno(errno);
  else if (static_cast<size_t>(written) != bytes.size())
    code = Win32ErrorFromErrno(ENOSPC);
  // An earlier write error outranks one from close.
  if (close(fd) != 0 && code == 0) code = Win32ErrorFromErrno(errno);
  return code;
}

}  // namespace qv
