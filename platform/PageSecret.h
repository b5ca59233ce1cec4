// The secrets of the page host: the entry token a browser swaps once for its
// session cookie, and the cookie itself. Each is 256 random bits written as
// 64 hex digits; they are compared in constant time.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// A fresh secret; empty when the system gave no random bytes.
std::string NewPageSecret();

// Whether the offered text equals the secret, taking the same time for every
// offer of the secret's length. An empty secret matches nothing.
bool MatchesPageSecret(std::string_view secret, std::string_view offered);

}  // namespace qv
