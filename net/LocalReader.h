// The local file an upload reads.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/HttpConnection.h"

namespace qv {

// A local file read in pieces, from its start unless told otherwise, closed
// with its scope.
class LocalReader {
 public:
  explicit LocalReader(const std::string& path) : m_Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~LocalReader() {
    if (m_Fd >= 0) close(m_Fd);
  }
  LocalReader(const LocalReader&) = delete;
  LocalReader& operator=(const LocalReader&) = delete;
  bool Open() const { return m_Fd >= 0; }
  bool Size(uint64_t& size) const {
    struct stat status {};
    if (fstat(m_Fd, &status) != 0) return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
  }
  // The next read starts at `offset`.
  bool Seek(uint64_t offset) {
    return lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
  }
  // Up to `size` bytes, fewer at the end; false on a read error.
  bool Read(std::string& into, uint64_t size) {
    into.clear();
    char piece[kHttpPieceSize];
    while (into.size() < size) {
      const ssize_t got = read(m_Fd, piece, std::min<uint64_t>(sizeof piece, size - into.size()));
      if (got < 0) return false;
      if (got == 0) break;
      into.append(piece, static_cast<size_t>(got));
    }
    return true;
  }

 private:
  int m_Fd;
};

}  // namespace qv
