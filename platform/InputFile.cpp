#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LongPaths.h"

namespace qv {

InputFile::~InputFile() { CloseFileHandle(m_hFile); }

Win32Code InputFile::Open(const std::string& path) {
  Close();
  // Not blocking: a FIFO must not hold the open until a writer comes.
  const int fd = longpath::Open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ELOOP ? kWin32NotSupported : Win32ErrorFromErrno(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const Win32Code code = Win32ErrorFromErrno(errno);
    close(fd);
    return code;
  }
  if (!S_ISREG(status.st_mode)) {
    close(fd);
    return kWin32NotSupported;
  }
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  m_hFile = fd;
  return 0;
}

Win32Code InputFile::GetSize(uint64_t& size) const {
  struct stat status {};
  if (const Win32Code code = GetStatus(status); code != 0) return code;
  size = static_cast<uint64_t>(status.st_size);
  return 0;
}

Win32Code InputFile::GetStatus(struct stat& status) const {
  return fstat(m_hFile, &status) == 0 ? 0 : Win32ErrorFromErrno(errno);
}

Win32Code InputFile::Read(void* data, size_t size, size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(data);
  while (got < size) {
    const ssize_t read = ::read(m_hFile, bytes + got, size - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return Win32ErrorFromErrno(errno);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  return 0;
}

Win32Code InputFile::Close() {
  if (m_hFile == kNoFileHandle) return 0;
  const int fd = m_hFile;
  m_hFile = kNoFileHandle;
  return close(fd) == 0 ? 0 : Win32ErrorFromErrno(errno);
}

}  // namespace qv
