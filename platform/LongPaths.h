// File calls on paths of any length. The kernel takes at most PATH_MAX bytes
// of path in one call, while a folder tree may go much deeper: a longer path
// is reached through a handle of its folder, opened a few components at a
// time, and the call is made relative to that handle (the openat family).
// Shorter paths go to the call as they are. Each call answers as its libc
// namesake does: -1 (for Readlink too) with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

namespace qv::longpath {

// A folder the program keeps its own files in (a job folder's "_QUELVAR"),
// which another program or account able to write beside it could replace by
// a link. While a guard for it lives, every call here on the folder or below
// it reaches the folder and each folder below it one component at a time and
// never through a link, and does not follow a link in the last component
// either (Stat answers as Lstat, Open adds O_NOFOLLOW): a link on the way
// fails the call with ELOOP, so nothing is read or written through it. The
// folder is given as the paths below it are written; guards may overlap.
class OwnFolderGuard {
 public:
  explicit OwnFolderGuard(std::string folder);
  ~OwnFolderGuard();
  OwnFolderGuard(const OwnFolderGuard&) = delete;
  OwnFolderGuard& operator=(const OwnFolderGuard&) = delete;

 private:
  std::string folder_;
};

// The folder and name through which one path is reached; the folder handle
// lives as long as the object.
class PathAt {
 public:
  explicit PathAt(const std::string& path);
  ~PathAt();
  PathAt(const PathAt&) = delete;
  PathAt& operator=(const PathAt&) = delete;

  // False, with errno set, when the folder of a long path, or a folder below
  // a guarded own folder, could not be opened.
  bool Reached() const { return error_ == 0; }
  int Error() const { return error_; }
  // AT_FDCWD for a short path that no guard covers.
  int Folder() const { return folder_; }
  const char* Name() const { return name_; }
  // Whether a link in the name's place must not be followed: the name lies
  // in a guarded own folder or is one.
  bool KeepsLinks() const { return keepsLinks_; }
  // The path for a call that has no form relative to a folder (access lists,
  // extended attributes): the path itself, or the name below the folder
  // handle's entry in /proc/self/fd.
  std::string Whole() const;

 private:
  // Opens the folder path[0, cut) as the handle, a few components at a time.
  void OpenFolder(const std::string& path, size_t cut);
  // Goes down one component at a time from the handle, refusing links.
  void DescendWithoutLinks(std::string_view components);
  void ReplaceFolder(int next);

  int folder_;
  int error_ = 0;
  bool owned_ = false;
  bool keepsLinks_ = false;
  std::string tail_;
  const char* name_;
};

int Lstat(const std::string& path, struct stat& info);
// True when the path names a symbolic link (the link itself, not followed).
bool IsLink(const std::string& path);
int Stat(const std::string& path, struct stat& info);
int Open(const std::string& path, int flags, mode_t mode = 0);
int Mkdir(const std::string& path, mode_t mode);
int Rmdir(const std::string& path);
int Unlink(const std::string& path);
// renameat2: `flags` 0 replaces what is at `to`, RENAME_NOREPLACE refuses.
int Rename(const std::string& from, const std::string& to, unsigned flags = 0);
int Link(const std::string& from, const std::string& to);
int Symlink(const char* text, const std::string& path);
ssize_t Readlink(const std::string& path, char* buffer, size_t size);
int Utimens(const std::string& path, const struct timespec times[2], int flags);
int Chmod(const std::string& path, mode_t mode, int flags = 0);
int Lchown(const std::string& path, uid_t owner, gid_t group);

}  // namespace qv::longpath
