// Deleting files and folder trees.
#pragma once

#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Deletes a file, a link, or a folder with everything in it. A missing path
// counts as success. Links are removed themselves and never followed, and a
// folder of another file system inside the tree is not entered: the walk stops
// there with "not same device". The first failure stops the walk. The root
// folder is refused.
HRESULT DeleteTree(std::string_view path);

// Deletes one file or link.
HRESULT RemoveFile(std::string_view path);

// Deletes one empty folder.
HRESULT RemoveEmptyFolder(std::string_view path);

// Gives the owner write permission when it lacks it. A missing path, one that
// cannot be examined for lack of access, and a link count as success.
HRESULT MakeWritable(std::string_view path);

}  // namespace qv
