// The dates of server replies as file times (UTC): ISO 8601 in UTC or, for
// JSON replies, with a numeric offset, and RFC 1123 dates.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

enum class ReplyDateForms { Xml, Json };

// False, with the time left alone, for a text that is no such date.
bool ReplyDateToFileTime(std::string_view text, ReplyDateForms forms, uint64_t& fileTime);

}  // namespace qv
