// What of a file's access rules and times goes along with a copy.
#pragma once

#include <string>

#include "platform/Com.h"

namespace qv {

// Owner, group and the POSIX access lists (a folder's default list too) of
// `source` put on `target`. Without the right to give files away the owner
// and group stay as they are; that is no failure. Links get owner and group
// only.
HRESULT CopyOwnerAndAccessLists(const std::string& source, const std::string& target);

// The permission bits and the access and last-write times, to the
// nanosecond, of `source` put on `target`; links keep their mode.
HRESULT CopyModeAndTimes(const std::string& source, const std::string& target);

// The last-write time (a file time) put on the path, its access time left alone.
HRESULT SetLastWriteFileTime(const std::string& path, uint64_t fileTime);

}  // namespace qv
