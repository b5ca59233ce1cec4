/*
 * Arithmetic for a job's item estimate and progress over its trees.
 */
#include "engine/tree/TreeJob.h"

#include <algorithm>

namespace qv {
namespace {

uint64_t Percentage(const TreeJobProgress& progress) {
  return std::min<uint64_t>(progress.done * 100 / progress.total, 100);
}

}  // namespace

uint64_t NextItemEstimate(uint64_t estimate, uint64_t count) {
  // A tree with nothing stored yet says nothing about the run's size.
  if (count == 0) return estimate;
  if (estimate == 0 || estimate == kEstimateWhilePreparing) return count;
  // Later counts weigh more: 1000, then 3000, then 4000 gives 2000, then 3000.
  return (estimate + count) >> 1;
}

bool AddFinishedTreeProgress(TreeJobProgress& progress) {
  const uint64_t weight = progress.perTreeWeight ? progress.perTreeWeight : 1;
  // Without a total there is no percentage to divide for, but the units still count.
  if (progress.total == 0) {
    progress.done += weight * kFinishingProgressUnits;
    return false;
  }
  const uint64_t before = Percentage(progress);
  progress.done += weight * kFinishingProgressUnits;
  // With a total of 204800, going from 2048 to 4096 units lifts 1 to 2 percent.
  return Percentage(progress) > before;
}

}  // namespace qv
