// The first steps of every remote device leg's parse, on a normalised text
// ("\" separates): the scheme before the first ":", then "\" or "\\", the
// server part up to the next "\", and the rest of the path after it.
#pragma once

#include <string>
#include <string_view>

namespace qv::device {

// The text before the first ":"; false for an empty text or one without ":".
bool SchemeOf(std::string_view text, std::string_view& scheme);

// From the first ":" on: false unless a "\" follows it. Else the server part,
// and the rest of the path written to `remainder` (emptied when there is none).
bool SplitServerPart(std::string_view text, std::string_view& server, std::string& remainder);

// Both steps, with a scheme that must be exactly `wanted`.
bool SplitWithScheme(std::string_view text, std::string_view wanted, std::string_view& server,
                     std::string& remainder);

// The leading decimal digits after an optional sign, as a number; 0 without digits.
int32_t LeadingNumber(std::string_view text);

// The rest's first folder out of the rest: the text before its first "\"
// (all of it without one), and the rest after that "\".
std::string TakeFirstFolder(std::string& rest);

}  // namespace qv::device
