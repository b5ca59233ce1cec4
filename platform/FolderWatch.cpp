/*
 * Keeps one inotify watch per folder and maps each watch descriptor to the folder's path and the
 * roots it belongs to. AddTree walks a tree through WatchTree and WatchFolder; TakeChanges drains
 * the events, marks the roots concerned, and adds or drops watches as folders come and go.
 * Root::folders counts the watches that list the root, so every change of a watch's roots must
 * change that count too.
 */
#include "platform/FolderWatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace qv {
namespace {

// TakeChanges depends on some of these itself: IN_CREATE and IN_MOVED_TO lead it to new folders,
// IN_ATTRIB to lost access.
constexpr uint32_t kChangeEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
// IN_ONLYDIR and IN_DONT_FOLLOW refuse files and links; IN_EXCL_UNLINK ends events for entries
// that are deleted but still open.
constexpr uint32_t kWatchFlags = kChangeEvents | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The walk's own error for a tree that reached its scope's limit.
constexpr int kScopeLimit = -1;

// Errors that end the walk down a tree: the limits. Anything else (a folder
// that went meanwhile, one this user may not read) leaves that folder out.
bool IsLimit(int error) { return error == ENOSPC || error == ENOMEM || error == kScopeLimit; }

// Whether the folder may be read with the rights the thread has now.
bool CanRead(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The character after the prefix must be a slash: "/a/b/c" lies below "/a/b", "/a/bc" does not.
bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

FolderWatch::~FolderWatch() { Close(); }

HRESULT FolderWatch::Open() {
  Close();
  // Without IN_NONBLOCK the read loop in TakeChanges would wait for new events instead of ending
  // when the queue is empty.
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0 ? S_OK : HResultFromErrno(errno);
}

void FolderWatch::Close() {
  // Closing the descriptor drops its watches in the kernel, so they need no removal one by one.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  roots_.clear();
  watches_.clear();
}

// The pointer goes into roots_ and holds only until a root is added or removed.
FolderWatch::Root* FolderWatch::FindRoot(const std::string& path) {
  const auto found =
      std::find_if(roots_.begin(), roots_.end(), [&](const Root& root) { return root.path == path; });
  return found == roots_.end() ? nullptr : &*found;
}

HRESULT FolderWatch::AddTree(const std::string& root, const TreeScope& scope) {
  if (fd_ < 0) return HResultFromErrno(EBADF);
  if (FindRoot(root)) return S_OK;
  // The root is entered before the walk, so that after a failure RemoveTree finds it and takes
  // back the watches made so far.
  roots_.push_back({root, scope});
  int error = 0;
  if (WatchTree(root, roots_.back(), error)) return S_OK;
  RemoveTree(root);
  return error == kScopeLimit ? kTreeTooLarge : HResultFromErrno(error);
}

bool FolderWatch::WatchTree(const std::string& folder, Root& root, int& error) {
  // The walk and every watch are made with the owner's rights: the kernel
  // then refuses each folder the owner could not read.
  std::optional<ScopedFileIdentity> owner;
  if (root.scope.owner && !owner.emplace(*root.scope.owner).Holds()) {
    error = EPERM;
    return false;
  }
  // The watch is set before the folder's content is read, here and for subfolders in the loop. A
  // folder made meanwhile is then either met by the walk or reported as an event.
  if (!WatchFolder(folder, root, error)) return false;
  namespace fs = std::filesystem;
  std::error_code walkError;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied,
                                        walkError);
  for (; !walkError && walk != fs::recursive_directory_iterator(); walk.increment(walkError)) {
    std::error_code typeError;
    // symlink_status does not follow links, so a link to a folder is passed over.
    if (walk->symlink_status(typeError).type() != fs::file_type::directory) continue;
    int folderError = 0;
    if (!WatchFolder(walk->path().string(), root, folderError) && IsLimit(folderError)) {
      error = folderError;
      return false;
    }
  }
  return true;
}

bool FolderWatch::WatchFolder(const std::string& folder, Root& root, int& error) {
  const int wd = inotify_add_watch(fd_, folder.c_str(), kWatchFlags);
  if (wd < 0) {
    error = errno;
    return false;
  }
  // A folder reached again (moved, or inside another root) keeps its watch.
  const auto [watch, made] = watches_.try_emplace(wd);
  // inotify returns the same descriptor for a folder already watched. The path is renewed, so a
  // moved folder is known by its new place.
  watch->second.path = folder;
  auto& roots = watch->second.roots;
  // Already counted for this root; a repeated walk therefore does not count it twice.
  if (std::find(roots.begin(), roots.end(), root.path) != roots.end()) return true;
  // With maxFolders 2, the root and one subfolder are counted, and the next folder finds 2 >= 2
  // and is refused.
  if (root.scope.maxFolders != 0 && root.folders >= root.scope.maxFolders) {
    // Only a watch made just now is undone; an older one still serves other roots.
    if (made) {
      inotify_rm_watch(fd_, wd);
      watches_.erase(watch);
    }
    error = kScopeLimit;
    return false;
  }
  roots.push_back(root.path);
  ++root.folders;
  return true;
}

void FolderWatch::LeaveWatch(std::unordered_map<int, Watch>::iterator watch,
                             const std::string& root) {
  auto& roots = watch->second.roots;
  if (std::find(roots.begin(), roots.end(), root) == roots.end()) return;
  std::erase(roots, root);
  if (Root* tree = FindRoot(root)) --tree->folders;
  if (!roots.empty()) return;
  inotify_rm_watch(fd_, watch->first);
  watches_.erase(watch);
}

void FolderWatch::RemoveTree(const std::string& root) {
  for (auto entry = watches_.begin(); entry != watches_.end();) {
    // Taken beforehand, because LeaveWatch may erase the entry; erasing leaves the other iterators
    // valid.
    const auto next = std::next(entry);
    LeaveWatch(entry, root);
    entry = next;
  }
  std::erase_if(roots_, [&](const Root& tree) { return tree.path == root; });
}

void FolderWatch::RecheckOwners(const Watch& watch) {
  const std::string folder = watch.path;
  // The list is copied because LeaveWatch takes roots out of the watches while the loop runs.
  for (const std::string& root : std::vector<std::string>(watch.roots)) {
    const Root* tree = FindRoot(root);
    if (!tree || !tree->scope.owner) continue;
    {
      // The owner's identity is held for the check alone and ends with this block, before watches
      // are dropped.
      ScopedFileIdentity owner(*tree->scope.owner);
      if (owner.Holds() && CanRead(folder)) continue;
    }
    for (auto entry = watches_.begin(); entry != watches_.end();) {
      const auto next = std::next(entry);
      if (IsAtOrBelow(entry->second.path, folder)) LeaveWatch(entry, root);
      entry = next;
    }
  }
}

// changed runs parallel to roots_, one flag for each root at the same index.
void FolderWatch::NoteChange(const Watch& watch, std::vector<bool>& changed) const {
  for (const std::string& root : watch.roots) {
    const auto position = std::find_if(roots_.begin(), roots_.end(),
                                       [&](const Root& tree) { return tree.path == root; });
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
      // Records vary in length, since len counts the name with its padding. The offset moves on
      // before any continue below.
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // This event belongs to no watch, so it must be handled before the lookup.
      if (event->mask & IN_Q_OVERFLOW) {
        overflow = true;
        continue;
      }
      const auto found = watches_.find(event->wd);
      // Events queued before a watch was let go may still arrive.
      if (found == watches_.end()) continue;
      // The kernel has removed the watch itself, as when its folder is deleted. Lowering the
      // counts makes room under the scope's limit again.
      if (event->mask & IN_IGNORED) {
        for (const std::string& root : std::vector<std::string>(found->second.roots))
          if (Root* tree = FindRoot(root)) --tree->folders;
        watches_.erase(found);
        continue;
      }
      NoteChange(found->second, changed);
      // The folder's own mode or owner changed: its owners may have lost it.
      if ((event->mask & IN_ATTRIB) && event->len == 0) {
        // A copy, because RecheckOwners may erase this very watch.
        const Watch folder = found->second;
        RecheckOwners(folder);
        continue;
      }
      // A new folder may already hold others, so the whole tree below it is walked for each root
      // of its parent. Files put in it before its watch was set raise no event, but the root is
      // already marked as changed.
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
        // A copy, because the walk may add to watches_ and so invalidate the iterator.
        const Watch parent = found->second;
        for (const std::string& root : parent.roots) {
          Root* tree = FindRoot(root);
          int error = 0;
          if (tree && !WatchTree(parent.path + "/" + event->name, *tree, error) &&
              error == kScopeLimit)
            tree->overLimit = true;
        }
      }
    }
  }
  if (overflow) {
    // Folders made while events were lost have no watch yet.
    for (Root& root : roots_) {
      int error = 0;
      if (!WatchTree(root.path, root, error) && error == kScopeLimit) root.overLimit = true;
    }
    // Nobody can tell which roots the lost events concerned.
    changed.assign(roots_.size(), true);
  }
  std::vector<std::string> roots;
  for (size_t i = 0; i < roots_.size(); ++i)
    if (changed[i]) roots.push_back(roots_[i].path);
  return roots;
}

std::vector<std::string> FolderWatch::TakeRootsOverLimit() {
  std::vector<std::string> roots;
  // Reading the flag clears it, so a root is told again only after meeting the limit anew.
  for (Root& root : roots_)
    if (std::exchange(root.overLimit, false)) roots.push_back(root.path);
  return roots;
}

}  // namespace qv
