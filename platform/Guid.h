#pragma once

#include <array>
#include <cstdint>

namespace qv {

// A new random identifier, the 16 bytes as the generator gives them.
std::array<uint8_t, 16> NewGuid();

}  // namespace qv
