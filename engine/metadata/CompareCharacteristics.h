// Whether two item states are alike, which of two last-write times is the
// later one, whether a file changed since the last run, and the merge rule
// that lets a current state keep the time the last run recorded when the
// storage reports another for a reason that run already knew. Times are
// compared as finely as the storages keep them; where they cannot tell (two
// sizes and times alike but no proof of one version), the content's digest
// decides.
#pragma once

#include <cstdint>

class CSyncItemBaseCharacteristics;

namespace qv {

// In FILETIME units of 100 ns.
inline constexpr int64_t kTimeTolerance = 20'000'000;    // 2 s
inline constexpr int64_t kHourOffset = 36'000'000'000;   // 3600 s
inline constexpr int64_t kBiasSecondUnits = 10'000'000;  // one second of bias
// What a server's clock may be off ours when nothing tells.
inline constexpr int64_t kServerClockSkew = 600'000'000;  // 60 s

// How one tree's storage keeps the times of its files.
struct TreeClock {
  // How far apart two readings of one moment may lie: 0 where the storage
  // keeps times to the 100 ns a state records, its step where it rounds
  // them (2 s on FAT), 2 s where it does not tell.
  int64_t tolerance = kTimeTolerance;
  // How long after a file's time a change may still leave that time as it
  // was: twice the tolerance, and the lag of a file time behind our clock
  // (a kernel tick) or the skew of a server's clock.
  int64_t unsettledFor = 2 * kTimeTolerance + kServerClockSkew;
  // When the run that stored the tree's states began to read the tree; 0
  // when that is not known.
  uint64_t lastReading = 0;
  // When this run began to read it.
  uint64_t reading = 0;
};

// The clock of a storage whose time step is `step` (FILETIME units; 1 for
// the full 100 ns) and that keeps our clock's times; for 0, that of a
// storage that does not tell (the default), whose clock may be another
// machine's.
TreeClock ClockOfStep(int64_t step);
// The tolerance two trees' states are compared with: the coarser one's.
int64_t PairTolerance(const TreeClock& a, const TreeClock& b);
// How far apart the times of two files may lie for their content to decide
// whether they are alike: at least the 2 s an older run took for one moment.
constexpr int64_t ContentTolerance(int64_t tolerance) {
  return tolerance > kTimeTolerance ? tolerance : kTimeTolerance;
}

// The times of one state that the merge works on.
struct StateTimes {
  uint64_t lastWrite = 0;
  uint64_t altLastWrite = 0;
  int64_t biasSeconds = 0;
};

// A null reference counts as a missing state. Times agree within
// `tolerance`; with `hourOffset` set, a difference of one hour (give or take
// the tolerance) is no difference. Two files whose content was read are
// alike when their digests are and their times lie within the content's
// tolerance, and only then.
int IsEqualItemCharacteristics(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b,
                               int hourOffset, int64_t tolerance);
// A present plain file of a known, nonzero size: its content can tell what
// its metadata cannot (a link's bytes are the name it points to).
bool HasTellingContent(CSyncItemBaseCharacteristics& state);
// Two such files of one size whose times agree: their metadata cannot tell
// them apart, their content can.
bool LookAlike(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b, int hourOffset,
               int64_t tolerance);
// -1 when a's time is the earlier, 0 when they count as equal, 1 when a's is later.
int CompareItemFiletimes(CSyncItemBaseCharacteristics& a, CSyncItemBaseCharacteristics& b,
                         int hourOffset, int64_t tolerance);

// Whether a file of one tree changed since the last run recorded `stored`.
enum class SinceLastRun {
  kUnchanged,
  kChanged,
  // The times cannot tell and the stored state holds the content's digest:
  // the current one's digest decides.
  kContentDecides,
  // The times cannot tell and the last run read no content: only another
  // copy of that run's version can (ContentDigests.h); failing that, the
  // file counts as unchanged, as its metadata says.
  kUnsettled,
};
// Beyond the equality of two states: the storage's change stamps (another
// file under the name is a change; a new change time leaves it to the
// content), the digests when both were read, and a stored time so close to
// the last run's reading of the tree that a change right after it may have
// kept it.
SinceLastRun CompareWithLastRun(CSyncItemBaseCharacteristics* stored,
                                CSyncItemBaseCharacteristics* current, const TreeClock& clock);
// Whether a change right after a run that began to read the tree at
// `reading` may have left the file's time as it was; never for a reading
// that is not known.
bool IsUnsettled(CSyncItemBaseCharacteristics& state, const TreeClock& clock, uint64_t reading);

// Whether the two times, each with the bias in force when it was recorded,
// are the same moment, within `tolerance`.
bool SameInstant(uint64_t firstTime, int64_t firstBias, uint64_t secondTime, int64_t secondBias,
                 int64_t tolerance);
// The merge rule: `current` takes the stored times where they stand for what
// the storage reports now, within `tolerance`.
bool AdoptStoredFiletimes(const StateTimes& stored, StateTimes& current, int64_t tolerance);
// The times of a stored state of any of the three forms; false for any other class.
bool ReadStoredTimes(CSyncItemBaseCharacteristics& stored, StateTimes& times);

}  // namespace qv
