// The first steps of every remote device leg's parse, on a normalised text
// ("\" separates): the scheme before the first ":", then "\" or "\\", the
// server part up to the next "\", and the rest of the path after it.
#pragma once

#include <cstdint>
#include <optional>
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

// A server part read as an address's authority (RFC 3986):
// "[user[:password]@]host[:port]", the user and the password percent-decoded,
// an IPv6 host written in brackets and kept without them.
struct ServerAddress {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string host;
  std::optional<uint32_t> port;
};

// Empty when the server part is an address; else which part is wrong, and why.
std::string ParseServerAddress(std::string_view server, ServerAddress& address);

// The host as an address writes it: an IPv6 address in brackets.
std::string HostInAddress(std::string_view host);

// The location text as it may be shown: a password written in its server
// part becomes "***".
std::string WithoutPassword(std::string_view text);

// The rest's first folder out of the rest: the text before its first "\"
// (all of it without one), and the rest after that "\".
std::string TakeFirstFolder(std::string& rest);

}  // namespace qv::device
