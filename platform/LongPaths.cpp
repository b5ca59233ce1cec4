/*
 * Each wrapper hands its path to Through, which builds a PathAt and makes the folder-relative call
 * on the handle and name it holds. PathAt takes a short unguarded path as it is, opens the folder
 * of a long one in pieces, and walks a guarded one component by component without links. The
 * guards share one process-wide list, so a guard covers only the calls begun while it lives. A
 * failed step stays in error_, and Through turns it into errno and -1.
 */
#include "platform/LongPaths.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace qv::longpath {
namespace {

// O_PATH yields a handle that serves as a starting point for further calls and needs no read
// permission on the folder itself.
constexpr int kFolderHandleFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// PATH_MAX counts the terminating null, so a path of exactly PATH_MAX bytes is already too long.
bool FitsOneCall(const std::string& path) { return path.size() < PATH_MAX; }

// The guarded own folders, each without a trailing separator.
struct OwnFolders {
  std::shared_mutex mutex;
  std::vector<std::string> folders;
  // Mirrors folders.size(), so that calls made while no guard lives skip the lock.
  std::atomic<size_t> count{0};
};

OwnFolders& Guarded() {
  static OwnFolders own;
  return own;
}

// Where in `path` the outermost own folder that covers it begins (the first
// character of its last component); npos when no guard covers the path.
size_t OwnFolderStart(const std::string& path) {
  OwnFolders& own = Guarded();
  if (own.count.load(std::memory_order_acquire) == 0) return std::string::npos;
  const std::shared_lock lock(own.mutex);
  size_t start = std::string::npos;
  // A folder "/job/own" covers "/job/own" and "/job/own/x" but not "/job/owner", and begins at 5.
  // For a folder without a separator npos + 1 wraps to 0, the start of the path.
  for (const std::string& folder : own.folders)
    if (path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/'))
      start = std::min(start, folder.rfind('/') + 1);
  return start;
}

// The answer of `call` on the folder handle and name that reach `path`.
template <typename Call>
auto Through(const std::string& path, Call call) -> decltype(call(std::declval<const PathAt&>())) {
  // Lives until the call has returned, which keeps the folder handle and the name valid for it.
  const PathAt at(path);
  if (!at.Reached()) {
    errno = at.Error();
    return -1;
  }
  return call(at);
}

}  // namespace

OwnFolderGuard::OwnFolderGuard(std::string folder) : folder_(std::move(folder)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  OwnFolders& own = Guarded();
  const std::unique_lock lock(own.mutex);
  own.folders.push_back(folder_);
  own.count.store(own.folders.size(), std::memory_order_release);
}

OwnFolderGuard::~OwnFolderGuard() {
  OwnFolders& own = Guarded();
  const std::unique_lock lock(own.mutex);
  // Removes one entry only: a second guard on the same folder has its own and stays in force.
  own.folders.erase(std::find(own.folders.begin(), own.folders.end(), folder_));
  own.count.store(own.folders.size(), std::memory_order_release);
}

PathAt::PathAt(const std::string& path) : folder_(AT_FDCWD), name_(path.c_str()) {
  const size_t own = OwnFolderStart(path);
  // name_ points into the caller's string here, so the path must outlive this object.
  if (own == std::string::npos && FitsOneCall(path)) return;
  // Trailing separators would leave an empty name. "/job/own/x/" gives end 10, cut 8 and the name
  // "x".
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t cut = path.rfind('/', end - 1);
  if (cut == std::string::npos) return;  // one name too long: the call itself refuses it
  tail_ = path.substr(cut + 1, end - cut - 1);
  name_ = tail_.c_str();
  if (own == std::string::npos) {
    OpenFolder(path, cut);
    return;
  }
  // The folders above the own folder as they are found (a job folder may be
  // given as a link), the own folder and every folder below it without links.
  keepsLinks_ = true;
  // own - 1 is the separator before the own folder; for a folder right under the root it is 0, and
  // OpenFolder stops after opening "/".
  if (cut < own) {  // the name is the own folder's
    if (own > 0) OpenFolder(path, own - 1);
    return;
  }
  // Always found, because the separator at cut lies at or after own.
  const size_t ownEnd = path.find('/', own);
  if (ownEnd < PATH_MAX) {
    // One call reaches the own folder: O_NOFOLLOW holds for its own name.
    const std::string folder = path.substr(0, ownEnd);
    const int opened = open(folder.c_str(), kFolderHandleFlags | O_NOFOLLOW);
    struct stat info {};
    if (opened < 0 && errno == ENOTDIR && lstat(folder.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode))
      errno = ELOOP;
    // ReplaceFolder reads errno, so ELOOP has to be in place before this call.
    ReplaceFolder(opened);
  } else {
    if (own > 0) OpenFolder(path, own - 1);
    if (error_ == 0) DescendWithoutLinks(std::string_view(path).substr(own, ownEnd - own));
  }
  if (error_ == 0 && ownEnd < cut)
    DescendWithoutLinks(std::string_view(path).substr(ownEnd + 1, cut - ownEnd - 1));
}

// Follows links, so it serves only for folders above an own folder or for paths without a guard.
void PathAt::OpenFolder(const std::string& path, size_t cut) {
  size_t at = 0;
  if (path[0] == '/') {
    ReplaceFolder(open("/", kFolderHandleFlags));
    if (error_ != 0) return;
    at = 1;
  }
  // The folder's path a piece at a time, each piece short enough for one call
  // and ending at a separator.
  while (at < cut) {
    size_t piece = cut;
    if (piece - at >= PATH_MAX) {
      // The piece may be PATH_MAX - 1 bytes long, leaving room for the null. Finding no separator
      // past `at` means that a single component is too long for any call.
      piece = path.rfind('/', at + PATH_MAX - 1);
      if (piece == std::string::npos || piece <= at) {
        error_ = ENAMETOOLONG;
        return;
      }
    }
    ReplaceFolder(openat(folder_, path.substr(at, piece - at).c_str(), kFolderHandleFlags));
    if (error_ != 0) return;
    at = piece + 1;
  }
}

// O_NOFOLLOW guards only the last component of a call, hence one openat for each name. Empty names
// from doubled separators are skipped.
void PathAt::DescendWithoutLinks(std::string_view components) {
  while (!components.empty() && error_ == 0) {
    const size_t slash = std::min(components.find('/'), components.size());
    const std::string name(components.substr(0, slash));
    components.remove_prefix(std::min(slash + 1, components.size()));
    if (name.empty()) continue;
    const int next = openat(folder_, name.c_str(), kFolderHandleFlags | O_NOFOLLOW);
    // A link gives "not a folder" here; it is told apart from a file.
    struct stat info {};
    if (next < 0 && errno == ENOTDIR &&
        fstatat(folder_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
      errno = ELOOP;
    ReplaceFolder(next);
  }
}

// Takes ownership of `next`. A negative one must come straight from the failed open, as errno is
// read here; the old handle then stays for the destructor.
void PathAt::ReplaceFolder(int next) {
  if (next < 0) {
    error_ = errno;
    return;
  }
  // The old handle is closed only now because `next` was opened relative to it. AT_FDCWD is not
  // owned and must not be closed.
  if (owned_) close(folder_);
  folder_ = next;
  owned_ = true;
}

PathAt::~PathAt() {
  if (!owned_) return;
  // The destructor runs between the wrapped call and the caller's look at errno, which close could
  // overwrite.
  const int saved = errno;
  close(folder_);
  errno = saved;
}

// With handle 7 and the name "x" this gives "/proc/self/fd/7/x", which is valid only while this
// object keeps the handle open.
std::string PathAt::Whole() const {
  if (!owned_) return name_;
  char folder[32];
  std::snprintf(folder, sizeof folder, "/proc/self/fd/%d/", folder_);
  return folder + tail_;
}

int Lstat(const std::string& path, struct stat& info) {
  return Through(path, [&](const PathAt& at) {
    return fstatat(at.Folder(), at.Name(), &info, AT_SYMLINK_NOFOLLOW);
  });
}

bool IsLink(const std::string& path) {
  struct stat info {};
  // Any failure, such as a missing path or an unreachable folder, also answers false.
  return Lstat(path, info) == 0 && S_ISLNK(info.st_mode);
}

int Stat(const std::string& path, struct stat& info) {
  return Through(path, [&](const PathAt& at) {
    return fstatat(at.Folder(), at.Name(), &info, at.KeepsLinks() ? AT_SYMLINK_NOFOLLOW : 0);
  });
}

int Open(const std::string& path, int flags, mode_t mode) {
  return Through(path, [&](const PathAt& at) {
    return openat(at.Folder(), at.Name(), at.KeepsLinks() ? flags | O_NOFOLLOW : flags, mode);
  });
}

int Mkdir(const std::string& path, mode_t mode) {
  return Through(path, [&](const PathAt& at) { return mkdirat(at.Folder(), at.Name(), mode); });
}

int Rmdir(const std::string& path) {
  return Through(path,
                 [&](const PathAt& at) { return unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR); });
}

int Unlink(const std::string& path) {
  return Through(path, [&](const PathAt& at) { return unlinkat(at.Folder(), at.Name(), 0); });
}

int Rename(const std::string& from, const std::string& to, unsigned flags) {
  // Both folder handles stay open until the rename is done. If the target cannot be reached, the
  // inner -1 and its errno pass out unchanged.
  return Through(from, [&](const PathAt& source) {
    return Through(to, [&](const PathAt& target) {
      return renameat2(source.Folder(), source.Name(), target.Folder(), target.Name(), flags);
    });
  });
}

int Link(const std::string& from, const std::string& to) {
  return Through(from, [&](const PathAt& source) {
    return Through(to, [&](const PathAt& target) {
      // Without AT_SYMLINK_FOLLOW a link at `from` gets the new name itself, not its target.
      return linkat(source.Folder(), source.Name(), target.Folder(), target.Name(), 0);
    });
  });
}

int Symlink(const char* text, const std::string& path) {
  // The text is stored as given; only the place of the new link goes through the guards.
  return Through(path, [&](const PathAt& at) { return symlinkat(text, at.Folder(), at.Name()); });
}

ssize_t Readlink(const std::string& path, char* buffer, size_t size) {
  return Through(
      path, [&](const PathAt& at) { return readlinkat(at.Folder(), at.Name(), buffer, size); });
}

int Utimens(const std::string& path, const struct timespec times[2], int flags) {
  return Through(path, [&](const PathAt& at) {
    return utimensat(at.Folder(), at.Name(), times,
                     at.KeepsLinks() ? flags | AT_SYMLINK_NOFOLLOW : flags);
  });
}

int Chmod(const std::string& path, mode_t mode, int flags) {
  return Through(path, [&](const PathAt& at) {
    return fchmodat(at.Folder(), at.Name(), mode,
                    at.KeepsLinks() ? flags | AT_SYMLINK_NOFOLLOW : flags);
  });
}

int Lchown(const std::string& path, uid_t owner, gid_t group) {
  return Through(path, [&](const PathAt& at) {
    // Acts on a link itself whether or not a guard covers the path.
    return fchownat(at.Folder(), at.Name(), owner, group, AT_SYMLINK_NOFOLLOW);
  });
}

}  // namespace qv::longpath
