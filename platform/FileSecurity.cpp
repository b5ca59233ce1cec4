#include "platform/FileSecurity.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"
#include "platform/FileTime.h"

namespace qv {
namespace {

// File systems without access lists answer ENOTSUP; they have none to copy.
HRESULT CopyAccessList(const std::string& source, const std::string& target, acl_type_t type) {
  acl_t list = acl_get_file(source.c_str(), type);
  if (!list) return errno == ENOTSUP ? S_OK : HResultFromErrno(errno);
  const int rc = acl_set_file(target.c_str(), type, list);
  const int error = errno;
  acl_free(list);
  return rc == 0 || error == ENOTSUP ? S_OK : HResultFromErrno(error);
}

}  // namespace

HRESULT CopyOwnerAndAccessLists(const std::string& source, const std::string& target) {
  struct stat info {};
  if (lstat(source.c_str(), &info) != 0) return HResultFromErrno(errno);
  if (lchown(target.c_str(), info.st_uid, info.st_gid) != 0 && errno != EPERM)
    return HResultFromErrno(errno);
  if (S_ISLNK(info.st_mode)) return S_OK;
  HRESULT hr = CopyAccessList(source, target, ACL_TYPE_ACCESS);
  if (hr == S_OK && S_ISDIR(info.st_mode)) hr = CopyAccessList(source, target, ACL_TYPE_DEFAULT);
  return hr;
}

HRESULT CopyModeAndTimes(const std::string& source, const std::string& target) {
  struct stat info {};
  if (lstat(source.c_str(), &info) != 0) return HResultFromErrno(errno);
  if (!S_ISLNK(info.st_mode) && chmod(target.c_str(), info.st_mode & 07777) != 0)
    return HResultFromErrno(errno);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return HResultFromErrno(errno);
  return S_OK;
}

HRESULT SetLastWriteFileTime(const std::string& path, uint64_t fileTime) {
  const int64_t sinceEpoch = static_cast<int64_t>(fileTime - kUnixEpochAsFileTime);
  struct timespec times[2] = {{0, UTIME_OMIT}, {}};
  times[1].tv_sec = sinceEpoch / 10'000'000;
  times[1].tv_nsec = (sinceEpoch % 10'000'000) * 100;
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1'000'000'000;
    --times[1].tv_sec;
  }
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    return HResultFromErrno(errno);
  return S_OK;
}

}  // namespace qv
