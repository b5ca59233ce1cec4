// What the settings need of the skin support: the names of the installed skins.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The installed skins in the skin support's order; false when there is no
// skin support to ask.
bool InstalledSkinNames(std::vector<std::string>& names);

}  // namespace qv
