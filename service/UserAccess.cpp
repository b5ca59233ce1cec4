/*
 * Accepts a uid only if the whole text is one decimal number that fits 32 bits.
 */
#include "service/UserAccess.h"

#include <charconv>

namespace qv {

bool ParseUid(const std::string& text, uint32_t& uid) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  // "12a" stops at the "a" and fails, though `uid` already holds 12; "4294967296" is out of range.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace qv
