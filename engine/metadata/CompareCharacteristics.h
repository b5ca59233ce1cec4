// Whether two item states are alike, which of two last-write times is the
// later one, and the merge rule that lets a current state keep the time the
// last run recorded when the storage reports another for a reason that run
// already knew.
#pragma once

#include <cstdint>

class CSyncItemBaseCharacteristics;

namespace qv {

// In FILETIME units of 100 ns.
inline constexpr int64_t kTimeTolerance = 20'000'000;    // 2 s
inline constexpr int64_t kHourOffset = 36'000'000'000;   // 3600 s
inline constexpr int64_t kBiasSecondUnits = 10'000'000;  // one second of bias

// The times of one state that the merge works on.
struct StateTimes {
  uint64_t lastWrite = 0;
  uint64_t altLastWrite = 0;
  int64_t biasSeconds = 0;
};

// A null reference counts as a missing state. With `hourOffset` set, a
// difference of one hour (give or take the tolerance) is no difference.
int IsEqualItemCharacteristics(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b,
                               int hourOffset);
// -1 when a's time is the earlier, 0 when they count as equal, 1 when a's is later.
int CompareItemFiletimes(CSyncItemBaseCharacteristics& a, CSyncItemBaseCharacteristics& b,
                         int hourOffset);
// Whether the two times, each with the bias in force when it was recorded,
// are the same moment.
bool SameInstant(uint64_t firstTime, int64_t firstBias, uint64_t secondTime, int64_t secondBias);
// The merge rule: `current` takes the stored times where they stand for what
// the storage reports now.
bool AdoptStoredFiletimes(const StateTimes& stored, StateTimes& current);
// The times of a stored state of any of the three forms; false for any other class.
bool ReadStoredTimes(CSyncItemBaseCharacteristics& stored, StateTimes& times);

}  // namespace qv
