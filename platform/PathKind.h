// What a path names.
#pragma once

#include <string_view>

namespace qv {

enum class PathKind { Missing, File, Folder };

// Links are followed: a link to a folder is a folder, a broken link is
// missing. A path that cannot be examined counts as missing; anything that is
// not a folder counts as a file.
PathKind KindOfPath(std::string_view path);

}  // namespace qv
