// The names a remote listing may hand on: what a server lists that no local
// folder could hold, or that would point elsewhere, is left out.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The longest name an entry may have, in UTF-16 units.
inline constexpr size_t kListedNameLimit = 258;

// Empty when the name may be listed, else why not.
std::string WhyNameIsNotListed(std::string_view name);

// Leaves a warning of the entry left out in the trace, a long name shortened.
void WarnNameNotListed(std::string_view folder, std::string_view name, std::string_view why);

}  // namespace qv
