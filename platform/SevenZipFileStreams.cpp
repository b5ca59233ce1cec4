/*
 * Gives the library seekable streams over file descriptors and turns errno values into HRESULTs.
 * Open has to come first, since the other calls fail while there is no descriptor. The input
 * stream notes the file size at opening and keeps its descriptor until it is destroyed; the output
 * stream gives its own up in Finish, or in the destructor when Finish was not called.
 */
#include "platform/SevenZipFileStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ErrorCodes.h"

namespace qv::sevenzip {
namespace {

HRESULT SystemError() { return qv::HResultFromErrno(errno); }

// A missing folder on the way reads as such (0x80070003), apart from a
// missing file in an existing folder (0x80070002).
HRESULT MissingFileOrFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The slash is kept so that "/a.zip" gives the folder "/" and not an empty text; a bare "a.zip"
  // gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat status {};
  const bool folderThere = stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  return qv::HResultFromWin32(folderThere ? 2 : 3);
}

HRESULT SeekFile(int fd, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (fd < 0) return E_FAIL;
  // Also keeps the index within the three entries of kWhence.
  if (origin > 2) return E_FAIL;
  const off_t position = lseek(fd, offset, kWhence[origin]);
  if (position < 0) return SystemError();
  if (newPosition) *newPosition = static_cast<uint64_t>(position);
  return S_OK;
}

}  // namespace

CLocalArchiveFileInputStream::~CLocalArchiveFileInputStream() {
  if (fd_ >= 0) close(fd_);
}

HRESULT CLocalArchiveFileInputStream::Open(const std::string& path) {
  // A second Open would overwrite the first descriptor, which then could not be closed.
  if (fd_ >= 0) return E_FAIL;
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return errno == ENOENT ? MissingFileOrFolder(path) : SystemError();
  struct stat status {};
  // From here on a failure leaves fd_ set, and the destructor closes it.
  if (fstat(fd_, &status) != 0) return SystemError();
  if (!S_ISREG(status.st_mode))
    return qv::HResultFromErrno(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  size_ = static_cast<uint64_t>(status.st_size);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return S_OK;
}

HRESULT CLocalArchiveFileInputStream::Read(void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (fd_ < 0) return E_FAIL;
  ssize_t count;
  do {
    count = read(fd_, data, size);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return SystemError();
  // At the end of the file count is 0, reported as S_OK with 0 bytes processed.
  if (processed) *processed = static_cast<uint32_t>(count);
  return S_OK;
}

HRESULT CLocalArchiveFileInputStream::Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return SeekFile(fd_, offset, origin, newPosition);
}

HRESULT CLocalArchiveFileInputStream::GetSize(uint64_t* size) {
  if (!size) return E_POINTER;
  if (fd_ < 0) return E_FAIL;
  *size = size_;
  return S_OK;
}

CLocalArchiveFileOutputStream::~CLocalArchiveFileOutputStream() {
  if (fd_ >= 0) close(fd_);
}

HRESULT CLocalArchiveFileOutputStream::Open(const std::string& path) {
  if (fd_ >= 0) return E_FAIL;
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd_ < 0 ? SystemError() : S_OK;
}

HRESULT CLocalArchiveFileOutputStream::Finish() {
  if (fd_ < 0) return E_FAIL;
  const int fd = fd_;
  // Cleared before closing, so that the destructor does not close the same number again, which may
  // by then belong to another file.
  fd_ = -1;
  const bool flushed = fsync(fd) == 0;
  // Saved because close may change errno; an fsync error takes precedence over one from close.
  const int error = errno;
  if (close(fd) != 0 && flushed) return SystemError();
  return flushed ? S_OK : qv::HResultFromErrno(error);
}

HRESULT CLocalArchiveFileOutputStream::Write(const void* data, uint32_t size, uint32_t* processed) {
  if (processed) *processed = 0;
  if (fd_ < 0) return E_FAIL;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t done = 0;
  // write may take fewer bytes than asked for, so it is repeated from where it stopped; after an
  // error the caller still learns how many bytes were written.
  while (done < size) {
    const ssize_t count = write(fd_, bytes + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      if (processed) *processed = done;
      return SystemError();
    }
    done += static_cast<uint32_t>(count);
  }
  if (processed) *processed = done;
  return S_OK;
}

HRESULT CLocalArchiveFileOutputStream::Seek(int64_t offset, uint32_t origin,
                                            uint64_t* newPosition) {
  return SeekFile(fd_, offset, origin, newPosition);
}

}  // namespace qv::sevenzip
