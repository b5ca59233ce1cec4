#include "platform/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>

#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

std::atomic<uint64_t> nameCounter{0};

// Leftovers of earlier runs take the first names of the count, so many names
// may be taken; the bound only stops a folder that refuses every name.
constexpr int kMaxNameAttempts = 1 << 16;

}  // namespace

HRESULT CreateUniqueTempFile(std::string& name, std::string_view prefix,
                             std::string_view extension) {
  const std::string ext = extension.empty() ? std::string("tmp") : std::string(extension);
  int error = EEXIST;
  for (int attempt = 0; attempt < kMaxNameAttempts && error == EEXIST; ++attempt) {
    const uint64_t count = nameCounter.fetch_add(1);
    std::string candidate = std::string(prefix) + Format("_sy%" PRIX64 ".", count) + ext;
    const HRESULT hr = CheckPath(candidate);
    if (hr != S_OK) return hr;
    const int fd =
        open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      name = std::move(candidate);
      return S_OK;
    }
    error = errno;
  }
  return HResultFromErrno(error);
}

HRESULT CreateTempFileInTempFolder(std::string& name, std::string_view extension) {
  std::string folder;
  const HRESULT hr = UserTempFolder(folder);
  if (hr != S_OK) return hr;
  AddTrailingSeparator(folder);
  return CreateUniqueTempFile(name, folder, extension);
}

ScopedTempFile::~ScopedTempFile() {
  if (m_StrPath.empty() || unlink(m_StrPath.c_str()) == 0) return;
  // A file a copy left without write permission still goes once it has it.
  chmod(m_StrPath.c_str(), 0600);
  unlink(m_StrPath.c_str());
}

HRESULT ScopedTempFile::Create(std::string_view extension) {
  return CreateTempFileInTempFolder(m_StrPath, extension);
}

}  // namespace qv
