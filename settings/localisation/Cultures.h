// English display names of culture codes, for the language menu and option.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The display name of the first table row whose code equals `code` ignoring
// ASCII case ("en-us" gives "English - United States", "" gives "invariant
// culture"); false for a code the table lacks.
bool FindCultureDisplayName(std::string_view code, std::string& name);

}  // namespace qv
