// What a folder tree asks of the job it belongs to while it prepares and
// finishes. The job controller answers it; the tree finds it on its job.
#pragma once

#include <cstdint>
#include <string>

class CSlnConcreteTree;
class CSyncGraph;

// The job's estimate while its trees are being prepared, before any tree counted.
inline constexpr uint64_t kEstimateWhilePreparing = 100000;
// Progress units one finished tree adds, times the job's per-tree weight.
inline constexpr uint64_t kFinishingProgressUnits = 2048;

// The job's progress: units done of the total, and the weight of one tree.
struct TreeJobProgress {
  uint64_t done = 0;
  uint64_t total = 0;
  uint64_t perTreeWeight = 0;  // 0 counts as 1
};

class ITreeCharacteristicsJob {
 public:
  // The tree knows its device state; the job goes on once every tree does.
  virtual void ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) = 0;
  // The tree closed its session (or gave up opening it) during a stop.
  virtual void CloseSessionForTreeCharacteristic(CSlnConcreteTree& tree) = 0;
  // A location's stored graph joins the job's graph.
  virtual void MergeSingleGraph(CSyncGraph& graph) = 0;
  // None before the job made it.
  virtual CSyncGraph* GetJoinedGraph() = 0;
  virtual uint64_t& EstimatedItemCount() = 0;
  virtual TreeJobProgress& Progress() = 0;
  // Fires "M_OnProgressStateChanged" on the job.
  virtual void OnProgressStateChanged() = 0;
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
