/*
 * Formats text and numbers and reads decimal numbers back. Format passes its arguments to FormatV,
 * while the hexadecimal and decimal forms are built digit by digit or with to_chars. ReadInt64
 * takes what Int64ToString writes and clamps instead of overflowing.
 */
#include "platform/Format.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace qv {

std::string FormatV(const char* format, va_list args) {
  va_list again;
  // The measuring call uses up args, so the writing call needs a copy.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string out;
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    // The extra byte is the string's own terminator. A size of 0 or an error leaves out empty.
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

// Keys and numbers are written for every item of a state document: made
// without a pass through printf.
std::string Hex64(uint64_t value) {
  std::string text;
  AppendHex64(text, value);
  return text;
}

void AppendHex64(std::string& text, uint64_t value) {
  const size_t start = text.size();
  text.resize(start + 16);
  // Fills from the last digit back, which leaves leading zeros in place.
  for (size_t at = 16; at-- > 0; value >>= 4) text[start + at] = kHexDigits[value & 0x0F];
}

void AppendHexByte(std::string& text, uint8_t byte) {
  text += kHexDigits[byte >> 4];
  text += kHexDigits[byte & 0x0F];
}

std::string Int64ToString(int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters.
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

int64_t ReadInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // With limit 9223372036854775807 and 922337203685477580 read, a 7 still fits but an 8 gives
    // the limit, which further digits keep.
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  // Negated as unsigned, because 2^63 has no positive int64_t.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace qv
