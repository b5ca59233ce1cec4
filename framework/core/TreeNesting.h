// Trees of objects are copied, merged and compared by recursion, one call per
// level; walks that go deeper than kMaxTreeNesting, or that come near the end
// of their thread's stack, stop and report instead of running out of it.
#pragma once

#include <cstddef>

// A level of a copy takes about a kilobyte of stack, several in sanitizer
// builds: this many stay inside a thread's 8 MiB in plain builds, and above
// the 2047 folders of the longest path.
inline constexpr size_t kMaxTreeNesting = 2048;

// One level of a recursive walk on this thread, for as long as it lives.
class CTreeNestingLevel {
 public:
  CTreeNestingLevel();
  ~CTreeNestingLevel();
  CTreeNestingLevel(const CTreeNestingLevel&) = delete;
  CTreeNestingLevel& operator=(const CTreeNestingLevel&) = delete;

  // The walk is more than kMaxTreeNesting levels deep, or too little of the
  // thread's stack is left for another level; reported as an error of
  // `place` unless one is pending.
  bool TooDeep(const char* place) const;

 private:
  size_t m_nLevel;
};
