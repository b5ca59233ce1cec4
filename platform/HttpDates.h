// The dates of HTTP headers ("Last-Modified") as the HTTP library reads them,
// in any of the forms the protocol allows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// The date as a file time (UTC); none for a text that is no date.
std::optional<uint64_t> HttpDateToFileTime(std::string_view text);

}  // namespace qv
