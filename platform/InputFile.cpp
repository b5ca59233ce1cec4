/*
 * Opens regular files only and reads them front to back, turning errno into Win32 codes on the
 * way. InputFile::Open gets its descriptor from OpenRegularFile and keeps it in m_hFile, which the
 * other methods use and Close resets. A successful Open therefore has to come before reading or
 * asking for the size.
 */
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LongPaths.h"

namespace qv {

InputFile::~InputFile() { CloseFileHandle(m_hFile); }

Win32Code OpenRegularFile(const std::string& path, int flags, FileHandle& fd) {
  fd = kNoFileHandle;
  const int opened = longpath::Open(path, flags | O_NONBLOCK);
  if (opened < 0) {
    const int error = errno;
    // With O_NOFOLLOW the system reports a link at the end of the path as ELOOP; without that flag
    // ELOOP is an ordinary error and is translated like the rest.
    return error == ELOOP && (flags & O_NOFOLLOW) ? kWin32NotSupported : Win32ErrorFromErrno(error);
  }
  struct stat status {};
  // The type is read from the open descriptor, not from the path, so it belongs to the very file
  // that will be read even if the path is replaced meanwhile.
  if (fstat(opened, &status) != 0) {
    // Translated before close, which may overwrite errno.
    const Win32Code code = Win32ErrorFromErrno(errno);
    close(opened);
    return code;
  }
  if (!S_ISREG(status.st_mode)) {
    close(opened);
    return kWin32NotSupported;
  }
  fd = opened;
  return 0;
}

Win32Code InputFile::Open(const std::string& path) {
  Close();
  FileHandle fd = kNoFileHandle;
  if (const Win32Code code = OpenRegularFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, fd))
    return code;
  // Only a hint for the system's read-ahead, so its result is not looked at.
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

// One read may return less than asked, so the loop goes on until the buffer is full or the file
// ends. With 10 bytes left and a size of 16, got ends at 10 and the code is 0. After an error got
// still tells how many bytes came before it.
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
  // Forgotten before closing: the descriptor must not be closed again even when close reports an
  // error, since its number may already belong to another file.
  m_hFile = kNoFileHandle;
  return close(fd) == 0 ? 0 : Win32ErrorFromErrno(errno);
}

}  // namespace qv
