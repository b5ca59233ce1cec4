/*
 * Opens, sizes and maps the file in one pass, setting the members only once everything has
 * succeeded, so a failed Open leaves the object closed.
 */
#include "platform/SharedFileMapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/RuntimeFile.h"

namespace qv {

HRESULT SharedFileMapping::Open(const std::string& path, size_t size) {
  // The earlier mapping goes first, even if the new one then fails.
  Close();
  FileHandle fd = kNoFileHandle;
  HRESULT hr = OpenPrivateRuntimeFile(path, fd);
  if (hr != S_OK) return hr;
  // Touching mapped bytes past the file's end would end the process.
  struct stat info {};
  if (fstat(fd, &info) != 0 ||
      (static_cast<size_t>(info.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0))
    hr = HResultFromErrno(errno);
  void* data = MAP_FAILED;
  if (hr == S_OK) {
    // A size of 0 fails here, since mmap refuses an empty length.
    data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) hr = HResultFromErrno(errno);
  }
  // The mapping stays valid without the descriptor, so it is closed on success and failure alike.
  CloseFileHandle(fd);
  if (hr != S_OK) return hr;
  data_ = static_cast<uint8_t*>(data);
  size_ = size;
  return S_OK;
}

void SharedFileMapping::Close() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace qv
