/*
 * Deletes files and folder trees and adds write permission, turning errno into HRESULTs.
 * DeleteTree opens the top folder and hands it to EmptyFolder, which lists the names and passes
 * each to DeleteEntry, and that calls EmptyFolder again for a subfolder. Below the top, entries
 * are reached by name from their parent's open descriptor. A folder is removed after its content
 * is gone.
 */
#include "platform/FileOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/FolderListing.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// What is gone already counts as deleted.
HRESULT DeletionResult(int rc) {
  // Must run straight after the system call, because errno is read here and another call in
  // between could change it.
  return rc == 0 || IsMissing(errno) ? S_OK : HResultFromErrno(errno);
}

HRESULT DeletionFailure() { return DeletionResult(-1); }

// The owner needs to read, write and search a folder to empty it.
void LetOwnerEmpty(int folderFd, const struct stat& info) {
  // Mode 0555 becomes 0755, for example. A failed fchmod is not reported here; the deletion that
  // then fails gives the error.
  if ((info.st_mode & S_IRWXU) != S_IRWXU) fchmod(folderFd, info.st_mode | S_IRWXU);
}

HRESULT EmptyFolder(int folderFd, const struct stat& folderInfo);

HRESULT DeleteEntry(int folderFd, dev_t device, const std::string& name) {
  struct stat info {};
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return DeletionFailure();
  if (!S_ISDIR(info.st_mode)) return DeletionResult(unlinkat(folderFd, name.c_str(), 0));
  // Checked before the folder is opened, so nothing on the other device is touched.
  if (info.st_dev != device) return HResultFromErrno(EXDEV);
  const int childFd = openat(folderFd, name.c_str(), kOpenFolderFlags);
  if (childFd < 0) return DeletionFailure();
  // childFd stays open while everything below it is emptied, so the walk holds a descriptor for
  // each level of depth.
  const HRESULT hr = EmptyFolder(childFd, info);
  close(childFd);
  if (hr != S_OK) return hr;
  return DeletionResult(unlinkat(folderFd, name.c_str(), AT_REMOVEDIR));
}

HRESULT EmptyFolder(int folderFd, const struct stat& folderInfo) {
  LetOwnerEmpty(folderFd, folderInfo);
  std::vector<std::string> names;
  // The whole list is read before the first deletion, so removing entries does not disturb the
  // reading.
  HRESULT hr = ListFolderNamesAt(folderFd, names);
  for (size_t i = 0; hr == S_OK && i < names.size(); ++i)
    hr = DeleteEntry(folderFd, folderInfo.st_dev, names[i]);
  return hr;
}

}  // namespace

HRESULT DeleteTree(std::string_view path) {
  HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  // A trailing "/" would make the system follow a link to a folder.
  const std::string target = WithoutTrailingSeparator(path);
  if (target == "/") return E_INVALIDARG;
  struct stat info {};
  if (longpath::Lstat(target, info) != 0) return DeletionFailure();
  if (!S_ISDIR(info.st_mode)) return DeletionResult(longpath::Unlink(target));
  const int fd = longpath::Open(target, kOpenFolderFlags);
  if (fd < 0) return DeletionFailure();
  // The status is read again from the descriptor, so the mode and device belong to the folder that
  // was opened.
  hr = fstat(fd, &info) == 0 ? EmptyFolder(fd, info) : HResultFromErrno(errno);
  close(fd);
  if (hr != S_OK) return hr;
  return DeletionResult(longpath::Rmdir(target));
}

HRESULT RemoveFile(std::string_view path) {
  const HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  // Unlike in DeleteTree, a missing path is an error here.
  return longpath::Unlink(std::string(path)) == 0 ? S_OK : HResultFromErrno(errno);
}

HRESULT RemoveEmptyFolder(std::string_view path) {
  const HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  return longpath::Rmdir(std::string(path)) == 0 ? S_OK : HResultFromErrno(errno);
}

HRESULT MakeWritable(std::string_view path) {
  const HRESULT hr = CheckPath(path);
  if (hr != S_OK) return hr;
  const std::string target(path);
  struct stat info {};
  if (longpath::Lstat(target, info) != 0)
    return IsMissing(errno) || errno == EACCES ? S_OK : HResultFromErrno(errno);
  if (S_ISLNK(info.st_mode) || (info.st_mode & S_IWUSR) != 0) return S_OK;
  // Refuses, instead of following, a link put in the file's place meanwhile.
  if (longpath::Chmod(target, (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW) == 0)
    return S_OK;
  // EOPNOTSUPP means the mode cannot be changed without following links: it stays as it was and
  // the caller still gets S_OK.
  return errno == EOPNOTSUPP ? S_OK : HResultFromErrno(errno);
}

}  // namespace qv
