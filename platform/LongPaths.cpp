#include "platform/LongPaths.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace qv::longpath {
namespace {

constexpr int kFolderHandleFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

bool FitsOneCall(const std::string& path) { return path.size() < PATH_MAX; }

// The answer of `call` on the folder handle and name that reach `path`.
template <typename Call>
auto Through(const std::string& path, Call call) -> decltype(call(0, "")) {
  const PathAt at(path);
  if (!at.Reached()) {
    errno = at.Error();
    return -1;
  }
  return call(at.Folder(), at.Name());
}

}  // namespace

PathAt::PathAt(const std::string& path) : folder_(AT_FDCWD), name_(path.c_str()) {
  if (FitsOneCall(path)) return;
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t cut = path.rfind('/', end - 1);
  if (cut == std::string::npos) return;  // one name too long: the call itself refuses it
  tail_ = path.substr(cut + 1, end - cut - 1);
  name_ = tail_.c_str();
  size_t at = 0;
  if (path[0] == '/') {
    folder_ = open("/", kFolderHandleFlags);
    if (folder_ < 0) {
      error_ = errno;
      return;
    }
    owned_ = true;
    at = 1;
  }
  // The folder's path a piece at a time, each piece short enough for one call
  // and ending at a separator.
  while (at < cut) {
    size_t piece = cut;
    if (piece - at >= PATH_MAX) {
      piece = path.rfind('/', at + PATH_MAX - 1);
      if (piece == std::string::npos || piece <= at) {
        error_ = ENAMETOOLONG;
        break;
      }
    }
    const int next = openat(folder_, path.substr(at, piece - at).c_str(), kFolderHandleFlags);
    if (next < 0) {
      error_ = errno;
      break;
    }
    if (owned_) close(folder_);
    folder_ = next;
    owned_ = true;
    at = piece + 1;
  }
}

PathAt::~PathAt() {
  if (!owned_) return;
  const int saved = errno;
  close(folder_);
  errno = saved;
}

std::string PathAt::Whole() const {
  if (!owned_) return name_;
  char folder[32];
  std::snprintf(folder, sizeof folder, "/proc/self/fd/%d/", folder_);
  return folder + tail_;
}

int Lstat(const std::string& path, struct stat& info) {
  return Through(path, [&](int folder, const char* name) {
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW);
  });
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return Lstat(path, info) == 0 && S_ISLNK(info.st_mode);
}

int Stat(const std::string& path, struct stat& info) {
  return Through(path,
                 [&](int folder, const char* name) { return fstatat(folder, name, &info, 0); });
}

int Open(const std::string& path, int flags, mode_t mode) {
  return Through(path,
                 [&](int folder, const char* name) { return openat(folder, name, flags, mode); });
}

int Mkdir(const std::string& path, mode_t mode) {
  return Through(path, [&](int folder, const char* name) { return mkdirat(folder, name, mode); });
}

int Rmdir(const std::string& path) {
  return Through(
      path, [&](int folder, const char* name) { return unlinkat(folder, name, AT_REMOVEDIR); });
}

int Unlink(const std::string& path) {
  return Through(path, [&](int folder, const char* name) { return unlinkat(folder, name, 0); });
}

int Rename(const std::string& from, const std::string& to, unsigned flags) {
  return Through(from, [&](int fromFolder, const char* fromName) {
    return Through(to, [&](int toFolder, const char* toName) {
      return renameat2(fromFolder, fromName, toFolder, toName, flags);
    });
  });
}

int Link(const std::string& from, const std::string& to) {
  return Through(from, [&](int fromFolder, const char* fromName) {
    return Through(to, [&](int toFolder, const char* toName) {
      return linkat(fromFolder, fromName, toFolder, toName, 0);
    });
  });
}

int Symlink(const char* text, const std::string& path) {
  return Through(path, [&](int folder, const char* name) { return symlinkat(text, folder, name); });
}

ssize_t Readlink(const std::string& path, char* buffer, size_t size) {
  return Through(
      path, [&](int folder, const char* name) { return readlinkat(folder, name, buffer, size); });
}

int Utimens(const std::string& path, const struct timespec times[2], int flags) {
  return Through(
      path, [&](int folder, const char* name) { return utimensat(folder, name, times, flags); });
}

int Chmod(const std::string& path, mode_t mode, int flags) {
  return Through(path,
                 [&](int folder, const char* name) { return fchmodat(folder, name, mode, flags); });
}

int Lchown(const std::string& path, uid_t owner, gid_t group) {
  return Through(path, [&](int folder, const char* name) {
    return fchownat(folder, name, owner, group, AT_SYMLINK_NOFOLLOW);
  });
}

}  // namespace qv::longpath
