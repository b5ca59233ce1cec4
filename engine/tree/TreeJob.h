// What a folder tree asks of the job it belongs to while it prepares and
// finishes, besides what every item of the job asks. The job controller
// answers it; the tree finds it on its job.
#pragma once

#include <cstdint>
#include <string>

#include "engine/solution/ItemJob.h"

class CSlnConcreteTree;
class CSyncGraph;

// The job's estimate while its trees are being prepared, before any tree counted.
inline constexpr uint64_t kEstimateWhilePreparing = 100000;
// Progress units one finished tree adds, times the job's per-tree weight.
inline constexpr uint64_t kFinishingProgressUnits = 2048;

class ITreeCharacteristicsJob : public qv::IItemJob {
 public:
  // The tree knows its device state; the job goes on once every tree does.
  virtual void ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) = 0;
  // The tree closed its session (or gave up opening it) during a stop.
  virtual void CloseSessionForTreeCharacteristic(CSlnConcreteTree& tree) = 0;
  // A location's stored graph joins the job's graph.
  virtual void MergeSingleGraph(CSyncGraph& graph) = 0;
  virtual uint64_t& EstimatedItemCount() = 0;
  // A warning about the tree that the job's rules for other warnings decide;
  // false when they stop the run.
  virtual bool HandleTreeWarning(const std::string& warning) = 0;

 protected:
  ~ITreeCharacteristicsJob() = default;
};

namespace qv {

// The estimate after a tree counted its stored items: the first count
// replaces the placeholder, a tree without items leaves it, later ones average.
uint64_t NextItemEstimate(uint64_t estimate, uint64_t count);

// Adds one finished tree to the progress; true when the whole percentage rose
// (it never goes past 100).
bool AddFinishedTreeProgress(TreeJobProgress& progress);

}  // namespace qv
