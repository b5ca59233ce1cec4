#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/Format.h"

namespace qv {

// The texts keys and numbers are stored with: printf's forms, made without it.
TEST(Format, NumbersTextsAreThoseOfPrintf) {
  const int64_t numbers[] = {0,      1,         -1,       9,    10,   -10, 1234567890123,
                             -99999, INT64_MAX, INT64_MIN};
  for (const int64_t number : numbers)
    EXPECT_EQ(Int64ToString(number), Format("%lld", static_cast<long long>(number)));
  const uint64_t words[] = {0, 1, 0xF, 0x10, 0xCD0CD662FB884F8Aull, UINT64_MAX, 0x8000000000000000ull};
  for (const uint64_t word : words)
    EXPECT_EQ(Hex64(word), Format("%016llX", static_cast<unsigned long long>(word)));
}

}  // namespace qv
