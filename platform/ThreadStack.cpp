#include "platform/ThreadStack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace qv {
namespace {

// The lowest address of this thread's stack, which grows down; 0 when unknown.
uintptr_t StackLowEnd() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0;
  pthread_attr_destroy(&attributes);
  return known ? reinterpret_cast<uintptr_t>(low) : 0;
}

}  // namespace

size_t RemainingStackBytes() {
  thread_local const uintptr_t low = StackLowEnd();
  if (low == 0) return std::numeric_limits<size_t>::max();
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return here > low ? here - low : 0;
}

}  // namespace qv
