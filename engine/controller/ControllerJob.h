// The job as its item controllers see it, besides what its trees and every
// item ask of it: each controller reports its changes of state, and the job
// counts it by condition and decides the run's next step. The job controller
// implements it.
#pragma once

#include <cstdint>

#include "engine/controller/ConditionCounters.h"
#include "engine/tree/TreeJob.h"

class CSlnDoItemSync;

namespace qv {

class IControllerJob : public ITreeCharacteristicsJob {
 public:
  // An item controller below the job changed its state or its target: its
  // conditions are counted anew and the stage handling runs.
  virtual void OnItemStateChanged(CSlnDoItemSync& item) = 0;
  // Hands the counters that changed since last time to the stage logic.
  virtual void HandleStageChanges() = 0;
  // While item controllers are made in a row, the stages run once, after:
  // every hold is released in turn, the last release handles the stages.
  virtual void HoldStageHandling() = 0;
  virtual void ReleaseStageHandling() = 0;
  virtual const job::Counters& ItemConditionCounters() const = 0;
  // The authority of the user's latest choice of a winner; each new choice
  // ranks above the one before.
  virtual uint32_t& LastCommandAuthority() = 0;

 protected:
  ~IControllerJob() = default;
};

}  // namespace qv
