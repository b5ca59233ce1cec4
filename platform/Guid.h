#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// A new random identifier, the 16 bytes as the generator gives them.
std::array<uint8_t, 16> NewGuid();
// 64 random bits, for names that must not meet another's.
uint64_t NewRandomWord();
// Eight upper-case hexadecimal digits of a new identifier: the names the
// storages give their temporaries.
std::string NewGuidDigits();

}  // namespace qv
