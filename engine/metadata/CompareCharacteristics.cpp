#include "engine/metadata/CompareCharacteristics.h"

#include "attributes/ItemCharacteristics.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"

namespace qv {

namespace {

bool IsMissingState(CSyncItemBaseCharacteristics* state) { return !state || state->IsMissing(); }

// Signed, and safe for any two 64-bit times.
bool WithinTolerance(uint64_t first, uint64_t second) {
  const uint64_t difference = first > second ? first - second : second - first;
  return difference <= static_cast<uint64_t>(kTimeTolerance);
}

}  // namespace

int IsEqualItemCharacteristics(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b,
                               int hourOffset) {
  const bool aMissing = IsMissingState(a), bMissing = IsMissingState(b);
  if (aMissing || bMissing) return aMissing && bMissing ? 1 : 0;
  const uint32_t aFolder = a->GetCanHaveChildrenState(), bFolder = b->GetCanHaveChildrenState();
  if (aFolder != bFolder) return 0;
  if (aFolder != 0) return 1;
  if (a->IsSizeKnown() && b->IsSizeKnown() && a->GetFileSize() != b->GetFileSize()) return 0;
  return CompareItemFiletimes(*a, *b, hourOffset) == 0 ? 1 : 0;
}

int CompareItemFiletimes(CSyncItemBaseCharacteristics& a, CSyncItemBaseCharacteristics& b,
                         int hourOffset) {
  const int64_t d = static_cast<int64_t>(a.GetFiletimeLastWrite() - b.GetFiletimeLastWrite());
  if (d >= -kTimeTolerance && d <= kTimeTolerance) return 0;
  if (d > kTimeTolerance)
    return hourOffset && d >= kHourOffset - kTimeTolerance && d <= kHourOffset + kTimeTolerance ? 0
                                                                                                : 1;
  return hourOffset && d >= -kHourOffset - kTimeTolerance && d <= -kHourOffset + kTimeTolerance
             ? 0
             : -1;
}

bool SameInstant(uint64_t firstTime, int64_t firstBias, uint64_t secondTime, int64_t secondBias) {
  if (firstTime == secondTime && firstBias == secondBias) return true;
  // Wrap-around arithmetic, as FILETIME sums are: the biases only shift the time.
  const uint64_t shifted =
      firstTime + static_cast<uint64_t>((secondBias - firstBias) * kBiasSecondUnits);
  return WithinTolerance(secondTime, shifted);
}

bool AdoptStoredFiletimes(const StateTimes& stored, StateTimes& current) {
  if (stored.altLastWrite != 0) {
    if (WithinTolerance(current.lastWrite, stored.altLastWrite) ||
        SameInstant(current.lastWrite, current.biasSeconds, stored.altLastWrite,
                    stored.biasSeconds))
      current = stored;
    return true;
  }
  current.altLastWrite = 0;
  if (SameInstant(current.lastWrite, current.biasSeconds, stored.lastWrite, stored.biasSeconds)) {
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
