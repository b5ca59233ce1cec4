#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileHandle.h"

namespace qv {
namespace {

class OpenFile {
 public:
  explicit OpenFile(FileHandle fd) : fd_(fd) {}
  ~OpenFile() { CloseFileHandle(fd_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  FileHandle Get() const { return fd_; }

 private:
  FileHandle fd_;
};

bool WriteAll(FileHandle fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// The position just after the first CR LF whose CR lies at or after `from`;
// 0 when there is none.
uint64_t EndOfLineAfter(const char* bytes, uint64_t size, uint64_t from) {
  for (uint64_t at = from; at + 1 < size; ++at)
    if (bytes[at] == '\r' && bytes[at + 1] == '\n') return at + 2;
  return 0;
}

// Keeps about the newest 80 % of the limit: the cut falls at the first line
// end past size - limit + limit / 5. Any failure leaves the file as it was.
void TrimLogFile(FileHandle fd, uint64_t limit) {
  struct stat status;
  if (fstat(fd, &status) != 0) return;
  const uint64_t size = static_cast<uint64_t>(status.st_size);
  if (size < limit || size == 0) return;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return;
  char* bytes = static_cast<char*>(mapped);
  const uint64_t cut = EndOfLineAfter(bytes, size, size - limit + limit / 5);
  if (cut != 0) std::memmove(bytes, bytes + cut, size - cut);
  munmap(mapped, size);
  if (cut == 0) return;
  // Shrinking a file we may write fails only on an I/O error, which the
  // next line's write meets as well.
  [[maybe_unused]] const int shrunk = ftruncate(fd, static_cast<off_t>(size - cut));
}

}  // namespace

bool AppendLogLine(const std::string& path, std::string_view line, uint64_t limit) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  bool existed = false;
  FileHandle fd = open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    existed = true;
    fd = open(path.c_str(), kFlags);
  }
  if (fd < 0) return false;
  const OpenFile file(fd);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (lseek(fd, 0, SEEK_END) < 0 || !WriteAll(fd, line)) return false;
  if (existed) TrimLogFile(fd, limit);
  return true;
}

bool IsLogFileFree(const std::string& path) {
  const FileHandle fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const OpenFile file(fd);
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace qv
