// Keeping a file out of the way without losing it: renamed beside itself under
// a name that says why and when, never over another file.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Renames `path` to "<path>.<why>-<YYYYMMDD-HHMMSS>" (local time), with "-2",
// "-3", ... added when that name is taken; `keptAs` gets the new path.
HRESULT SetFileAside(const std::string& path, std::string_view why, std::string& keptAs);

}  // namespace qv
