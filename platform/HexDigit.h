// The value of one hexadecimal digit, for the readers of percent-coded and
// hexadecimal texts.
#pragma once

namespace qv {

// The digit's value, of either case; -1 for another character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace qv
