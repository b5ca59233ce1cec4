// How much of the calling thread's stack is left, so that recursive walks can
// stop before they run out of it whatever the size of their frames.
#pragma once

#include <cstddef>

namespace qv {

// Bytes between the caller's frame and the end of its thread's stack; the
// largest size_t when the system does not say where the stack ends.
size_t RemainingStackBytes();

}  // namespace qv
