#include "platform/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace qv {
namespace {

constexpr uint32_t kChangeEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWatchFlags = kChangeEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Errors that end the walk down a tree: the limits. Anything else (a folder
// that went meanwhile, one this user may not read) leaves that folder out.
bool IsLimit(int error) { return error == ENOSPC || error == ENOMEM; }

}  // namespace

FolderWatch::~FolderWatch() { Close(); }

HRESULT FolderWatch::Open() {
  Close();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0 ? S_OK : HResultFromErrno(errno);
}

void FolderWatch::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  roots_.clear();
  watches_.clear();
}

HRESULT FolderWatch::AddTree(const std::string& root) {
  if (fd_ < 0) return HResultFromErrno(EBADF);
  if (std::find(roots_.begin(), roots_.end(), root) != roots_.end()) return S_OK;
  roots_.push_back(root);
  int error = 0;
  if (WatchTree(root, root, error)) return S_OK;
  RemoveTree(root);
  return HResultFromErrno(error);
}

bool FolderWatch::WatchTree(const std::string& folder, const std::string& root, int& error) {
  if (!WatchFolder(folder, root, error)) return false;
  namespace fs = std::filesystem;
  std::error_code walkError;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        walkError);
  for (; !walkError && walk != fs::recursive_directory_iterator(); walk.increment(walkError)) {
    std::error_code typeError;
    if (walk->symlink_status(typeError).type() != fs::file_type::directory) continue;
    int folderError = 0;
    if (!WatchFolder(walk->path().string(), root, folderError) && IsLimit(folderError)) {
      error = folderError;
      return false;
    }
  }
  return true;
}

bool FolderWatch::WatchFolder(const std::string& folder, const std::string& root, int& error) {
  const int wd = inotify_add_watch(fd_, folder.c_str(), kWatchFlags);
  if (wd < 0) {
    error = errno;
    return false;
  }
  // A folder reached again (moved, or inside another root) keeps its watch.
  Watch& watch = watches_[wd];
  watch.path = folder;
  if (std::find(watch.roots.begin(), watch.roots.end(), root) == watch.roots.end())
    watch.roots.push_back(root);
  return true;
}

void FolderWatch::RemoveTree(const std::string& root) {
  std::erase(roots_, root);
  for (auto entry = watches_.begin(); entry != watches_.end();) {
    std::erase(entry->second.roots, root);
    if (!entry->second.roots.empty()) {
      ++entry;
      continue;
    }
    inotify_rm_watch(fd_, entry->first);
    entry = watches_.erase(entry);
  }
}

void FolderWatch::NoteChange(const Watch& watch, std::vector<bool>& changed) const {
  for (const std::string& root : watch.roots) {
    const auto position = std::find(roots_.begin(), roots_.end(), root);
    if (position != roots_.end()) changed[static_cast<size_t>(position - roots_.begin())] = true;
  }
}

std::vector<std::string> FolderWatch::TakeChanges() {
  std::vector<bool> changed(roots_.size(), false);
  bool overflow = false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t size = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) break;
    for (ssize_t offset = 0; offset < size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      const auto found = watches_.find(event->wd);
      if (found == watches_.end()) continue;
      if (event->mask & IN_IGNORED) {
        watches_.erase(found);
        continue;
      }
      NoteChange(found->second, changed);
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
        const Watch parent = found->second;
        for (const std::string& root : parent.roots) {
          int error = 0;
          WatchTree(parent.path + "/" + event->name, root, error);
        }
      }
    }
  }
  if (overflow) {
    // Folders made while events were lost have no watch yet.
    for (const std::string& root : std::vector<std::string>(roots_)) {
      int error = 0;
      WatchTree(root, root, error);
    }
    changed.assign(roots_.size(), true);
  }
  std::vector<std::string> roots;
  for (size_t i = 0; i < roots_.size(); ++i)
    if (changed[i]) roots.push_back(roots_[i]);
  return roots;
}

}  // namespace qv
