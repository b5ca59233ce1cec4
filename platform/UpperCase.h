// Upper case by the Unicode character data's simple mappings, the same
// whatever locale the process runs in.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::u16string UpperCaseText(std::u16string_view text);

}  // namespace qv
