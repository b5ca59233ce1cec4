// Another process that holds an exclusive lock (flock) on a file for as long
// as this object lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace qv::test {

class LockingProcess {
 public:
  explicit LockingProcess(const std::string& path);
  ~LockingProcess();
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  // Whether the process took the lock.
  bool Holds() const { return holds_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool holds_ = false;
};

}  // namespace qv::test
