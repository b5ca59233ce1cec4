#include "net/LocalFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/HttpConnection.h"

namespace qv {

LocalFile::~LocalFile() {
  if (m_Fd >= 0) close(m_Fd);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

ssize_t ReadFull(int fd, char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, into + done, std::min(size - done, kHttpPieceSize));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace qv
