// The 14 conditions in which a job counts its item controllers, by an item's
// current state c and target state t. The counts answer every question about
// a run in constant time; each item remembers the conditions it is counted
// in, so a change of its state moves only the counts that change.
#pragma once

#include <array>
#include <cstdint>

namespace qv::job {

inline constexpr int kConditionCount = 14;
using Counters = std::array<uint64_t, kConditionCount>;

enum Condition : int {
  kExists = 0,                  // c > 0
  kWorkingBelowSync = 1,        // c < t and c < 1535
  kFrom1279ToFinalising = 2,    // 1279 <= c <= 1791
  kToBeAnalysed = 3,            // t >= 1024 and c < 1024
  kFinalising = 4,              // c = 1791
  kBusy = 5,                    // c < t, or c odd
  kAnalysed = 6,                // c >= 1024
  kSynchronised = 7,            // c >= 1536
  kToBeOrJustSynchronised = 8,  // t >= 1536 and c <= 1536
  kToBeSynchronised = 9,        // t >= 1536 and c < 1536
  kNoAnalysisAsked = 10,        // t < 1024
  kNoSyncAsked = 11,            // t < 1536
  kNotAnalysedAsAsked = 12,     // c < 1024 or t < 1024
  kNotSynchronisedAsAsked = 13  // c < 1536 or t < 1536
};

// Bit i set: the state meets condition i.
uint16_t ConditionMask(int32_t current, int32_t target);

// Moves the counts from the item's old mask to the mask of its state; an item
// whose current state is 0 leaves every count. Answers the new mask. A count
// that would drop below 0 is a violated check and stays 0.
uint16_t RecountItem(Counters& counters, uint16_t oldMask, int32_t current, int32_t target);

}  // namespace qv::job
