/*
 * Renames a file to a side name that carries the local time, counting up while the name is taken;
 * the stamp is taken once, so all attempts share it.
 */
#include "platform/SetAside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <ctime>

#include "platform/Format.h"

namespace qv {
namespace {

constexpr int kMaxAttempts = 100;

std::string LocalStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

}  // namespace

HRESULT SetFileAside(const std::string& path, std::string_view why, std::string& keptAs) {
  // `why` need not end in a zero byte, so its length is passed along.
  const std::string stem = Format("%s.%.*s-%s", path.c_str(), static_cast<int>(why.size()),
                                  why.data(), LocalStamp().c_str());
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    const std::string name = attempt == 1 ? stem : Format("%s-%d", stem.c_str(), attempt);
    // The kernel checks and renames in one step, so a file created in the meantime is not replaced
    // either.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
      keptAs = name;
      return S_OK;
    }
    if (errno != EEXIST) return HResultFromErrno(errno);
  }
  return HResultFromErrno(EEXIST);
}

}  // namespace qv
