// Trees of objects are copied, merged and written by recursion, one call per
// level. Documents describe no tree deeper than the settings reader takes,
// but code can build one; walks that go deeper than kMaxTreeNesting stop and
// report instead of running out of stack.
#pragma once

#include <cstddef>

inline constexpr size_t kMaxTreeNesting = 5000;

// One level of a recursive walk on this thread, for as long as it lives.
class CTreeNestingLevel {
 public:
  CTreeNestingLevel();
  ~CTreeNestingLevel();
  CTreeNestingLevel(const CTreeNestingLevel&) = delete;
  CTreeNestingLevel& operator=(const CTreeNestingLevel&) = delete;

  // The walk is more than kMaxTreeNesting levels deep; reported as an error
  // of `place` unless one is pending.
  bool TooDeep(const char* place) const;

 private:
  size_t m_nLevel;
};
