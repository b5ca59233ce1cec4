// The local files of the clients' transfers: a descriptor closed with its
// scope (the file a download fills), and the one reader every upload reads
// its file through.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class LocalFile {
 public:
  explicit LocalFile(int fd) : m_Fd(fd) {}
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;
  ~LocalFile();
  // The file a download fills, made or emptied, readable by its owner only.
  static LocalFile ForDownload(const std::string& path);
  explicit operator bool() const { return m_Fd >= 0; }
  int Get() const { return m_Fd; }
  // No byte left, the next write at the start: a download begins again or
  // leaves nothing of a failed reply.
  bool Empty() const;

 private:
  int m_Fd;
};

// Every byte written, through interruptions and short writes.
bool WriteAll(int fd, std::string_view bytes);

// A local file read in pieces, from its start unless told otherwise, closed
// with its scope.
class LocalReader {
 public:
  explicit LocalReader(const std::string& path);
  ~LocalReader();
  LocalReader(const LocalReader&) = delete;
  LocalReader& operator=(const LocalReader&) = delete;
  bool Open() const { return m_Fd >= 0; }
  bool Size(uint64_t& size) const;
  // The next read starts at `offset`.
  bool Seek(uint64_t offset);
  // Up to `size` bytes into `into` in one read: 0 at the end, -1 on an error.
  ssize_t ReadSome(char* into, size_t size);
  // Up to `size` bytes, fewer only at the end; false on a read error.
  bool Read(std::string& into, uint64_t size);

 private:
  int m_Fd;
};

}  // namespace qv
