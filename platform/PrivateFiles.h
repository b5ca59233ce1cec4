// Folders and files only this user may read: caches that outlive a run and
// must not be seen by other users of the machine.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Creates the folder and its missing parents with mode 0700; folders that
// exist are left as they are. A trailing "/" is ignored.
HRESULT MakePrivateFolderWithParents(std::string_view path);

// Appends the bytes in one write to the file, created with mode 0600 when
// missing. A link in the file's place is never followed. Win32 codes, 0 for
// success; a short write counts as a failure.
Win32Code AppendToPrivateFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace qv
