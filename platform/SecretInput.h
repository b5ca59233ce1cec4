// A password read from standard input, so that it never shows on a command
// line, which every local user can read.
#pragma once

#include <string>

namespace qv {

// The argument that asks for it.
inline constexpr std::u16string_view kSecretFromInput = u"-";

// One line of standard input without its line end; a terminal does not echo it.
std::u16string ReadSecretLine(const char* prompt);

}  // namespace qv
