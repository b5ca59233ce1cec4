// New 128-bit identifiers from the system's UUID generator.
#pragma once

#include <array>
#include <cstdint>

namespace qv {
std::array<uint8_t, 16> NewGuid();
}
