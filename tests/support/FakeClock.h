// The clock the tests of timed work hand the scheduler (SetClock(FakeNow)):
// it stands still until a test moves it on.
#pragma once

#include <cstdint>

namespace qv::test {

inline uint64_t g_fakeNow = 0;
inline uint64_t FakeNow() { return g_fakeNow; }

}  // namespace qv::test
