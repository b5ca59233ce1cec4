// JSON string content for request bodies: quotation marks, backslashes and
// control characters escaped as JSON requires.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The UTF-8 text as the inside of a JSON string.
std::string JsonEscaped(std::string_view utf8);

}  // namespace qv
