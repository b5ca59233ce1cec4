/*
 * Turns the system's real-time clock into a file time, dropping what is finer than 100
 * nanoseconds.
 */
#include "platform/FileTime.h"

#include <time.h>

namespace qv {

uint64_t CurrentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kUnixEpochAsFileTime + static_cast<uint64_t>(now.tv_sec) * 10'000'000 +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

}  // namespace qv
