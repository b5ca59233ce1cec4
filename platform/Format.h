// printf-style formatting into std::string, and the fixed forms the stored
// files use for 64-bit numbers and 128-bit identifiers.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%016.16I64X": 16 upper-case hexadecimal digits.
std::string Hex64(uint64_t value);
// "%I64d".
std::string Int64ToString(int64_t value);

}  // namespace qv
