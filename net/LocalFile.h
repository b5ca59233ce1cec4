// A local file of a transfer: its descriptor closed with its scope, and the
// whole writes and reads the HTTP clients make on it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace qv {

class LocalFile {
 public:
  explicit LocalFile(int fd) : m_Fd(fd) {}
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  ~LocalFile();
  explicit operator bool() const { return m_Fd >= 0; }
  int Get() const { return m_Fd; }

 private:
  int m_Fd;
};

// Every byte written, through interruptions and short writes.
bool WriteAll(int fd, std::string_view bytes);

// Up to `size` bytes of the file in reads of one HTTP piece each; fewer only
// at its end. -1 on a read error.
ssize_t ReadFull(int fd, char* into, size_t size);

}  // namespace qv
