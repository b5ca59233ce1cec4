/*
 * Turns an item's pair of states into a bit mask and shifts the job's counts by the difference
 * between two masks. The mask that RecountItem returns must come back as oldMask on the item's
 * next recount, or the counts drift.
 */
#include "engine/controller/ConditionCounters.h"

#include "framework/errors/Assert.h"

namespace qv::job {

// For c = 1024 and t = 1536, bits 0, 1, 5, 6, 8, 9 and 13 are set, so the mask is 0x2363.
uint16_t ConditionMask(int32_t c, int32_t t) {
  const bool conditions[kConditionCount] = {
      c > 0,
      c < t && c < 1535,
      c >= 1279 && c <= 1791,
      t >= 1024 && c < 1024,
      c == 1791,
      c < t || (c & 1) != 0,
      c >= 1024,
      c >= 1536,
      t >= 1536 && c <= 1536,
      t >= 1536 && c < 1536,
      t < 1024,
      t < 1536,
      c < 1024 || t < 1024,
      c < 1536 || t < 1536,
  };
  uint16_t mask = 0;
  for (int i = 0; i < kConditionCount; ++i)
    if (conditions[i]) mask |= uint16_t(1u << i);
  return mask;
}

uint16_t RecountItem(Counters& counters, uint16_t oldMask, int32_t current, int32_t target) {
  // ConditionMask(0, 0) would still set bits 10 to 13, so state 0 needs its own empty mask.
  const uint16_t newMask = current == 0 ? 0 : ConditionMask(current, target);
  if (newMask == oldMask) return newMask;
  for (int i = 0; i < kConditionCount; ++i) {
    const bool was = (oldMask >> i) & 1u;
    const bool is = (newMask >> i) & 1u;
    if (is && !was) {
      ++counters[i];
    } else if (was && !is) {
      if (QV_CHECK(counters[i] > 0)) --counters[i];
    }
  }
  return newMask;
}

}  // namespace qv::job
