/*
 * Carries owner, group, access lists, mode and times from one path to another, and sets a
 * last-write time from a file time. A change of owner can clear the set-user-ID and set-group-ID
 * bits, so when both copies are wanted, CopyModeAndTimes belongs after CopyOwnerAndAccessLists.
 */
#include "platform/FileSecurity.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/FileTime.h"
#include "platform/LongPaths.h"

namespace qv {
namespace {

// File systems without access lists answer ENOTSUP; they have none to copy.
HRESULT CopyAccessList(const std::string& source, const std::string& target, acl_type_t type) {
  acl_t list = acl_get_file(longpath::PathAt(source).Whole().c_str(), type);
  if (!list) return errno == ENOTSUP ? S_OK : HResultFromErrno(errno);
  const int rc = acl_set_file(longpath::PathAt(target).Whole().c_str(), type, list);
  // Saved because acl_free may change errno.
  const int error = errno;
  acl_free(list);
  return rc == 0 || error == ENOTSUP ? S_OK : HResultFromErrno(error);
}

}  // namespace

HRESULT CopyOwnerAndAccessLists(const std::string& source, const std::string& target) {
  struct stat info {};
  if (longpath::Lstat(source, info) != 0) return HResultFromErrno(errno);
  if (longpath::Lchown(target, info.st_uid, info.st_gid) != 0 && errno != EPERM)
    return HResultFromErrno(errno);
  // The access list calls follow links, so going on would read the list of the link's target.
  if (S_ISLNK(info.st_mode)) return S_OK;
  HRESULT hr = CopyAccessList(source, target, ACL_TYPE_ACCESS);
  // Only folders have a default list, the one that new entries inside them inherit.
  if (hr == S_OK && S_ISDIR(info.st_mode)) hr = CopyAccessList(source, target, ACL_TYPE_DEFAULT);
  return hr;
}

HRESULT CopyModeAndTimes(const std::string& source, const std::string& target) {
  struct stat info {};
  if (longpath::Lstat(source, info) != 0) return HResultFromErrno(errno);
  // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
  if (!S_ISLNK(info.st_mode) && longpath::Chmod(target, info.st_mode & 07777) != 0)
    return HResultFromErrno(errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (longpath::Utimens(target, times, AT_SYMLINK_NOFOLLOW) != 0) return HResultFromErrno(errno);
  return S_OK;
}

HRESULT SetLastWriteFileTime(const std::string& path, uint64_t fileTime) {
  // For a time before 1970 the unsigned subtraction wraps, and the cast turns it into a negative
  // count.
  const int64_t sinceEpoch = static_cast<int64_t>(fileTime - kUnixEpochAsFileTime);
  struct timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = sinceEpoch / 10'000'000;
  times[1].tv_nsec = (sinceEpoch % 10'000'000) * 100;
  // Division rounds toward zero, but tv_nsec must not be negative. A count of -5 gives 0 s and
  // -500 ns, which becomes -1 s and 999,999,500 ns.
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1'000'000'000;
    --times[1].tv_sec;
  }
  if (longpath::Utimens(path, times, AT_SYMLINK_NOFOLLOW) != 0) return HResultFromErrno(errno);
  return S_OK;
}

}  // namespace qv
