// Creating folders.
#pragma once

#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Creates one folder (mode 0777 less the umask; a trailing "/" is ignored) and
// checks that it exists afterwards.
HRESULT MakeFolder(std::string_view path);

// Succeeds at once when the folder exists; otherwise creates it, and when that
// fails, its missing parents first. The root is never created.
HRESULT MakeFolderWithParents(std::string_view path);

// Creates, with parents, the part of path before its last separator; nothing
// happens when there is none or it is the first character.
HRESULT MakeParentFolder(char separator, std::string_view path);

}  // namespace qv
