#include "platform/FileHandle.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

void CloseFileHandle(FileHandle handle) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (handle != kNoFileHandle) close(handle);
}

bool WaitForHandle(FileHandle handle, short events, std::chrono::milliseconds limit) {
  pollfd ready{handle, events, 0};
  int polled;
  do polled = poll(&ready, 1, static_cast<int>(limit.count()));
  while (polled < 0 && errno == EINTR);
  return polled > 0;
}

}  // namespace qv
