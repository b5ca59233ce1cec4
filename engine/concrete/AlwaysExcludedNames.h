// The names of items that are never synchronised: the metadata folder, the
// system's own folders and files, the recycle bins and trash folders of
// volumes, and the folder a file-system check puts recovered files in.
#pragma once

#include <string_view>

namespace qv {

// Compared without regard to the case of A to Z. `parentName` matters only
// for "temp", which is excluded below a folder named "local".
bool IsAlwaysExcludedName(std::string_view name, std::string_view parentName);

// Whether the name needs its parent's name to be decided.
bool DependsOnParentName(std::string_view name);

}  // namespace qv
