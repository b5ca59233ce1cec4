/*
 * Puts a shell script named xdg-open ahead of the inherited PATH and reads what it writes through
 * a FIFO whose read end stays open from construction to destruction.
 */
#include "tests/support/FakeOpener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/Files.h"

namespace qv::test {

FakeOpener::FakeOpener() : path_("PATH", scratch_.Path() + ":" + std::getenv("PATH")) {
  const std::string fifo = scratch_ / "received";
  mkfifo(fifo.c_str(), 0600);
  const std::string opener = scratch_ / "xdg-open";
  WriteFile(opener, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + fifo + "'\n");
  chmod(opener.c_str(), 0755);
  // Without O_NONBLOCK this open would wait for a writer; with a reader in place, the script's own
  // open does not block.
  reader_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
}

FakeOpener::~FakeOpener() {
  if (reader_ >= 0) close(reader_);
}

std::string FakeOpener::Received() {
  std::string received;
  pollfd wait{reader_, POLLIN, 0};
  // A generous bound only so that a broken opener fails the test instead of hanging it.
  while (poll(&wait, 1, 60000) > 0) {
    char buffer[256];
    const ssize_t n = read(reader_, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

}  // namespace qv::test
