/*
 * Lists a folder's names, from a path or from an open descriptor; both ways end in ReadNames,
 * which appends to the caller's vector. Names read before a failure stay in it.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {
namespace {

// Reads the listing and closes it.
HRESULT ReadNames(DIR* folder, std::vector<std::string>& names) {
  HRESULT hr = S_OK;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) hr = HResultFromErrno(errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(folder);
  return hr;
}

}  // namespace

HRESULT ListFolderNames(std::string_view folder, std::vector<std::string>& names) {
  const HRESULT hr = CheckPath(folder);
  if (hr != S_OK) return hr;
  const int folderFd = longpath::Open(std::string(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return HResultFromErrno(errno);
  const HRESULT listed = ListFolderNamesAt(folderFd, names);
  close(folderFd);
  return listed;
}

HRESULT ListFolderNamesAt(int folderFd, std::vector<std::string>& names) {
  // closedir closes the descriptor it was given, so the listing gets a duplicate. The duplicate
  // shares folderFd's read position.
  const int listFd = dup(folderFd);
  if (listFd < 0) return HResultFromErrno(errno);
  DIR* listing = fdopendir(listFd);
  if (listing == nullptr) {
    const int error = errno;
    close(listFd);
    return HResultFromErrno(error);
  }
  return ReadNames(listing, names);
}

}  // namespace qv
