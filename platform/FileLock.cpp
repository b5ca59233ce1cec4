/*
 * Wraps flock on a descriptor from the runtime file helpers, and counts nested acquisitions so
 * that only the outermost pair locks and unlocks.
 */
#include "platform/FileLock.h"

#include <sys/file.h>

#include <cerrno>

#include "platform/RuntimeFile.h"

namespace qv {
namespace {

int FlockOperation(LockMode mode) { return mode == LockMode::kShared ? LOCK_SH : LOCK_EX; }

bool Flock(FileHandle fd, int operation) {
  int result;
  // A signal may interrupt a blocking flock, so EINTR retries instead of counting as failure.
  do result = flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

HRESULT FileLock::OpenPrivate(const std::string& path) {
  // The old descriptor is given up first, as the open overwrites fd_.
  Close();
  return OpenPrivateRuntimeFile(path, fd_);
}

HRESULT FileLock::OpenCommon(const std::string& path) {
  Close();
  return OpenCommonLockFile(path, fd_);
}

bool FileLock::TryLock(LockMode mode) {
  return IsOpen() && Flock(fd_, FlockOperation(mode) | LOCK_NB);
}

bool FileLock::Lock(LockMode mode) { return IsOpen() && Flock(fd_, FlockOperation(mode)); }

void FileLock::Unlock() {
  if (IsOpen()) Flock(fd_, LOCK_UN);
}

void FileLock::Close() {
  CloseFileHandle(fd_);
  fd_ = kNoFileHandle;
}

bool RecursiveFileLock::Acquire() {
  // A failed lock leaves the count at 0, so no Release is owed.
  if (count_ == 0 && !file_.Lock(LockMode::kExclusive)) return false;
  ++count_;
  return true;
}

bool RecursiveFileLock::Release() {
  if (count_ == 0) return false;
  if (--count_ == 0) file_.Unlock();
  return true;
}

}  // namespace qv
