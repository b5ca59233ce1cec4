/*
 * Gives a file a time-stamped side name in its own folder: RenameAside builds its candidates from
 * one stamp and lets RenameNoReplace try them in turn, going on only while the answer is EEXIST.
 */
#include "platform/RenameAside.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LongPaths.h"

namespace qv {
namespace {

std::string UtcStamp(int64_t utcSeconds) {
  const time_t seconds = static_cast<time_t>(utcSeconds);
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (longpath::Rename(from, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The link comes before the unlink, so the file has a name at every moment; an existing `to`
  // makes the link fail with EEXIST.
  if (longpath::Link(from, to) != 0) return errno;
  return longpath::Unlink(from) == 0 ? 0 : errno;
}

HRESULT RenameAside(const std::string& path, const std::string& tag, int64_t utcSeconds,
                    std::string& moved) {
  const std::string base = path + "." + tag + "-" + UtcStamp(utcSeconds);
  // The last name tried ends in "-999".
  for (int attempt = 1; attempt < 1000; ++attempt) {
    const std::string candidate = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    const int error = RenameNoReplace(path, candidate);
    if (error == 0) {
      moved = candidate;
      return S_OK;
    }
    if (error != EEXIST) return HResultFromErrno(error);
  }
  return HResultFromErrno(EEXIST);
}

}  // namespace qv
