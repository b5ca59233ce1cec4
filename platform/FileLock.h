// Locks held on files, between processes: the kernel drops them when the
// process that holds them ends, however it ends.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"

namespace qv {

enum class LockMode { kShared, kExclusive };

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Close(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // A lock file of this user (see OpenPrivateRuntimeFile).
  HRESULT OpenPrivate(const std::string& path);
  // A lock file every user of the machine may hold shared (see OpenCommonLockFile).
  HRESULT OpenCommon(const std::string& path);
  bool IsOpen() const { return fd_ != kNoFileHandle; }

  // False when another holder's lock stands in the way or the file is not open.
  bool TryLock(LockMode mode);
  // Waits for other holders; false when the file is not open or the wait fails.
  bool Lock(LockMode mode);
  void Unlock();
  // Releases the lock with the file.
  void Close();

 private:
  FileHandle fd_ = kNoFileHandle;
};

// An exclusive lock its holder may take again while holding it: it is held
// while the count of takes is above 0. Releasing it when it is not held does
// nothing.
class RecursiveFileLock {
 public:
  HRESULT Open(const std::string& path) { return file_.OpenPrivate(path); }
  bool IsOpen() const { return file_.IsOpen(); }
  // Waits for other processes; false when the file is not open.
  bool Acquire();
  // False when it was not held.
  bool Release();
  bool IsHeld() const { return count_ > 0; }

 private:
  FileLock file_;
  int count_ = 0;
};

}  // namespace qv
