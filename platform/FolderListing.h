// The names in a folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

// Appends the names of a folder's entries in the order the system hands them
// out, without "." and "..".
HRESULT ListFolderNames(std::string_view folder, std::vector<std::string>& names);

// The same for a folder the platform layer holds open; the descriptor stays open.
HRESULT ListFolderNamesAt(int folderFd, std::vector<std::string>& names);

}  // namespace qv
