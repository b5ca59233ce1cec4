/*
 * Forks a child that takes the lock and reports over one pipe, then keeps it until the other pipe
 * closes, which the destructor brings about before it reaps the child.
 */
#include "tests/support/LockingProcess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

LockingProcess::LockingProcess(const std::string& path) {
  int held[2], release[2];
  if (pipe(held) != 0) return;
  if (pipe(release) != 0) {
    close(held[0]);
    close(held[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(held[0]);
    // Were this copy kept, the child's own read would never see the end.
    close(release[1]);
    const int fd = open(path.c_str(), O_RDWR);
    char answer = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    // Holds the lock until the parent closes its end (or ends).
    if (write(held[1], &answer, 1) == 1 && read(release[0], &answer, 1) < 0) _exit(1);
    _exit(0);
  }
  // With this end closed, a child that dies unanswered ends the read below.
  close(held[1]);
  close(release[0]);
  release_ = release[1];
  char answer = 0;
  holds_ = child_ > 0 && read(held[0], &answer, 1) == 1 && answer == 'y';
  close(held[0]);
}

LockingProcess::~LockingProcess() {
  if (release_ >= 0) close(release_);
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

}  // namespace qv::test
