// File times: UTC in 100-nanosecond units since 1601-01-01.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr uint64_t kUnixEpochAsFileTime = 116'444'736'000'000'000;

// The wall clock as a file time.
uint64_t CurrentFileTime();
// -1, 0 or 1, the two times taken as unsigned numbers.
constexpr int CompareFileTime(uint64_t left, uint64_t right) {
  return left < right ? -1 : left > right ? 1 : 0;
}

}  // namespace qv
