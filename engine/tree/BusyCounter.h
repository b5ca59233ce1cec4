// The application-wide busy counter: raised around work that delayed
// time-observer events must not interrupt; while it is not 0 such events are
// only marked pending.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

inline std::atomic<int32_t>& BusyCounter() {
  static std::atomic<int32_t> counter{0};
  return counter;
}

class BusyScope {
 public:
  BusyScope() { BusyCounter().fetch_add(1); }
  ~BusyScope() { BusyCounter().fetch_sub(1); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

}  // namespace qv
