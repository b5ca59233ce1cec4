// Moving a file out of the way without losing it: it gets a side name in its
// own folder that carries the UTC time, and no file already there is replaced.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"

namespace qv {

// Renames `from` to `to` unless `to` exists: 0, or the errno (EEXIST when the
// name is taken). File systems without the no-replace rename get a hard link
// and an unlink, which refuse an existing name as well (files only).
int RenameNoReplace(const std::string& from, const std::string& to);

// "<path>.<tag>-<YYYYMMDD>T<HHMMSS>Z", with "-2", "-3", ... added while that
// name is taken; `utcSeconds` is the time since 1970. The new name in `moved`.
HRESULT RenameAside(const std::string& path, const std::string& tag, int64_t utcSeconds,
                    std::string& moved);

}  // namespace qv
