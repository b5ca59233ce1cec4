/*
 * Owns POSIX descriptors, closing them with their objects, and hides interrupted and short calls
 * from the callers. WriteAll works on a bare descriptor, while LocalReader::Read builds on
 * ReadSome, and both move the descriptor's own file offset. An object whose open failed holds -1,
 * to be checked before use.
 */
#include "net/LocalFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/HttpConnection.h"

namespace qv {

LocalFile::~LocalFile() {
  if (m_Fd >= 0) close(m_Fd);
}

LocalFile LocalFile::ForDownload(const std::string& path) {
  return LocalFile(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

// ftruncate leaves the offset where it was; without the seek the next write would leave a gap of
// zeros before it.
bool LocalFile::Empty() const { return ftruncate(m_Fd, 0) == 0 && lseek(m_Fd, 0, SEEK_SET) == 0; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

LocalReader::LocalReader(const std::string& path)
    : m_Fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

LocalReader::~LocalReader() {
  if (m_Fd >= 0) close(m_Fd);
}

bool LocalReader::Size(uint64_t& size) const {
  struct stat status {};
  if (fstat(m_Fd, &status) != 0) return false;
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool LocalReader::Seek(uint64_t offset) {
  return lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

ssize_t LocalReader::ReadSome(char* into, size_t size) {
  for (;;) {
    const ssize_t got = read(m_Fd, into, std::min(size, kHttpPieceSize));
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Resized to the full size first, then cut: asked for 100 bytes with 30 left, `into` ends at 30.
bool LocalReader::Read(std::string& into, uint64_t size) {
  into.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < into.size()) {
    const ssize_t got = ReadSome(into.data() + done, into.size() - done);
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  into.resize(done);
  return true;
}

}  // namespace qv
