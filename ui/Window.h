// A window of the page host, as the rest of the program refers to it.
#pragma once

#include <cstdint>

namespace qv {

using WindowHandle = uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

}  // namespace qv
