#include "engine/metadata/CompareCharacteristics.h"

#include <algorithm>

#include "attributes/ItemCharacteristics.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"
#include "platform/FindData.h"

namespace qv {

namespace {

// A file time lags the clock by up to a kernel tick (4 ms at 250 Hz, 10 ms at 100 Hz).
constexpr int64_t kLocalClockLag = 200'000;  // 20 ms

bool IsMissingState(CSyncItemBaseCharacteristics* state) { return !state || state->IsMissing(); }

// Signed, and safe for any two 64-bit times.
bool WithinTolerance(uint64_t first, uint64_t second, int64_t tolerance) {
  const uint64_t difference = first > second ? first - second : second - first;
  return difference <= static_cast<uint64_t>(tolerance);
}

// The time the storage itself reports for the stored file: the one it gave
// the file when it could not give it the requested time.
uint64_t OwnTimeOf(CSyncItemBaseCharacteristics& stored) {
  uint64_t alternative = 0;
  return stored.GetAttributeByID(kItemAltLastWrite, alternative) && alternative != 0
             ? alternative
             : stored.GetFiletimeLastWrite();
}

}  // namespace

TreeClock ClockOfStep(int64_t step) {
  if (step <= 0) return {};
  // A step of 100 ns is the whole of a recorded time: times agree only when equal.
  const int64_t tolerance = step == 1 ? 0 : step;
  return {.tolerance = tolerance, .unsettledFor = 2 * tolerance + kLocalClockLag};
}

int64_t PairTolerance(const TreeClock& a, const TreeClock& b) {
  return std::max(a.tolerance, b.tolerance);
}

int IsEqualItemCharacteristics(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b,
                               int hourOffset, int64_t tolerance) {
  const bool aMissing = IsMissingState(a), bMissing = IsMissingState(b);
  if (aMissing || bMissing) return aMissing && bMissing ? 1 : 0;
  const uint32_t aFolder = a->GetCanHaveChildrenState(), bFolder = b->GetCanHaveChildrenState();
  if (aFolder != bFolder) return 0;
  if (aFolder != 0) return 1;
  if (a->IsSizeKnown() && b->IsSizeKnown() && a->GetFileSize() != b->GetFileSize()) return 0;
  if (a->HasContentDigest() && b->HasContentDigest())
    return a->ContentDigest() == b->ContentDigest() &&
                   CompareItemFiletimes(*a, *b, hourOffset, ContentTolerance(tolerance)) == 0
               ? 1
               : 0;
  return CompareItemFiletimes(*a, *b, hourOffset, tolerance) == 0 ? 1 : 0;
}

bool HasTellingContent(CSyncItemBaseCharacteristics& state) {
  return !state.IsMissing() && !state.GetCanHaveChildrenState() && state.IsSizeKnown() &&
         state.GetFileSize() > 0 && !(state.GetFileAttributesWin32() & kFileAttributeReparsePoint);
}

bool LookAlike(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b, int hourOffset,
               int64_t tolerance) {
  return a && b && HasTellingContent(*a) && HasTellingContent(*b) &&
         a->GetFileSize() == b->GetFileSize() &&
         CompareItemFiletimes(*a, *b, hourOffset, tolerance) == 0;
}

int CompareItemFiletimes(CSyncItemBaseCharacteristics& a, CSyncItemBaseCharacteristics& b,
                         int hourOffset, int64_t tolerance) {
  const int64_t d = static_cast<int64_t>(a.GetFiletimeLastWrite() - b.GetFiletimeLastWrite());
  if (d >= -tolerance && d <= tolerance) return 0;
  if (d > tolerance)
    return hourOffset && d >= kHourOffset - tolerance && d <= kHourOffset + tolerance ? 0 : 1;
  return hourOffset && d >= -kHourOffset - tolerance && d <= -kHourOffset + tolerance ? 0 : -1;
}

bool IsUnsettled(CSyncItemBaseCharacteristics& state, const TreeClock& clock, uint64_t reading) {
  if (state.IsTimeUnsettled()) return true;
  if (reading == 0) return false;
  return OwnTimeOf(state) + static_cast<uint64_t>(clock.unsettledFor) >= reading;
}

SinceLastRun CompareWithLastRun(CSyncItemBaseCharacteristics* stored,
                                CSyncItemBaseCharacteristics* current, const TreeClock& clock) {
  if (!IsEqualItemCharacteristics(stored, current, 0, clock.tolerance))
    return SinceLastRun::kChanged;
  if (IsMissingState(current) || current->GetCanHaveChildrenState())
    return SinceLastRun::kUnchanged;
  const uint64_t storedStamp = stored->GetChangeStamp(), currentStamp = current->GetChangeStamp();
  const bool stamped = storedStamp != 0 && currentStamp != 0;
  if (stamped && !SameFileOfStamps(storedStamp, currentStamp)) return SinceLastRun::kChanged;
  // Equal digests were seen to be equal above.
  if (stored->HasContentDigest() && current->HasContentDigest()) return SinceLastRun::kUnchanged;
  // Touched since (new owners or modes, or a write and its time set back), or
  // so close to the last run's reading that a change may have kept the time:
  // only the content can tell, and an empty file has none to tell it by.
  const bool touched = stamped && storedStamp != currentStamp;
  if (!LookAlike(stored, current, 0, clock.tolerance) ||
      (!touched && !IsUnsettled(*stored, clock, clock.lastReading)))
    return SinceLastRun::kUnchanged;
  return stored->HasContentDigest() ? SinceLastRun::kContentDecides : SinceLastRun::kUnsettled;
}

bool SameInstant(uint64_t firstTime, int64_t firstBias, uint64_t secondTime, int64_t secondBias,
                 int64_t tolerance) {
  if (firstTime == secondTime && firstBias == secondBias) return true;
  // Wrap-around arithmetic, as FILETIME sums are: the biases only shift the time.
  const uint64_t shifted =
      firstTime + static_cast<uint64_t>((secondBias - firstBias) * kBiasSecondUnits);
  return WithinTolerance(secondTime, shifted, tolerance);
}

bool AdoptStoredFiletimes(const StateTimes& stored, StateTimes& current, int64_t tolerance) {
  if (stored.altLastWrite != 0) {
    if (WithinTolerance(current.lastWrite, stored.altLastWrite, tolerance) ||
        SameInstant(current.lastWrite, current.biasSeconds, stored.altLastWrite, stored.biasSeconds,
                    tolerance))
      current = stored;
    return true;
  }
  current.altLastWrite = 0;
  if (SameInstant(current.lastWrite, current.biasSeconds, stored.lastWrite, stored.biasSeconds,
                  tolerance)) {
    current.lastWrite = stored.lastWrite;
    current.biasSeconds = stored.biasSeconds;
  }
  return true;
}

bool ReadStoredTimes(CSyncItemBaseCharacteristics& stored, StateTimes& times) {
  const CID form = stored.GetClassKey();
  if (form != CFileSystemSimilarCharacteristics::ClassKey() &&
      form != CFileSystemIDSimilarCharacteristics::ClassKey() &&
      form != CSyncItemCharacteristics::ClassKey())
    return false;
  uint64_t bias = 0;
  times = StateTimes{};
  stored.GetAttributeByID(kItemLastWrite, times.lastWrite);
  stored.GetAttributeByID(kItemAltLastWrite, times.altLastWrite);
  if (stored.GetAttributeByID(kItemTimeBias, bias)) times.biasSeconds = static_cast<int64_t>(bias);
  return true;
}

}  // namespace qv
