// printf-style formatting into std::string, and the fixed forms the stored
// files use for 64-bit numbers and 128-bit identifiers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// "%016.16I64X": 16 upper-case hexadecimal digits.
std::string Hex64(uint64_t value);
// The same digits appended, without a string of their own.
void AppendHex64(std::string& text, uint64_t value);
// The byte's two upper-case hexadecimal digits.
void AppendHexByte(std::string& text, uint8_t byte);
// "%I64d".
std::string Int64ToString(int64_t value);
// Its reading back: optional white space, an optional sign, then decimal digits
// up to the first other character; no digits give 0, a value beyond the range
// its nearest limit.
int64_t ReadInt64(std::string_view text);

}  // namespace qv
