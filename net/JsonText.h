// JSON string content for request bodies: quotation marks, backslashes and
// control characters escaped as JSON requires.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The UTF-8 text as the inside of a JSON string.
std::string JsonEscaped(std::string_view utf8);
// The same in ASCII only: every other character as \uXXXX (a pair of them
// beyond the basic plane), for a header line.
std::string JsonEscapedAscii(std::string_view utf8);

}  // namespace qv
