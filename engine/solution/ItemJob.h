// The job as its items see it: what the item controllers, their copies and
// decisions, the trees and the operations below a job read of it and report
// to it while it runs. The job controller implements it; the layers below the
// job reach their job through it (or the interfaces that extend it) alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/documents/JobDocument.h"
#include "framework/core/DaValue.h"

class CAssociationSettings;
class CSessionStatistics;
class CSyncGraph;
class CSyncSuperTreeDoc;
class CThreadCriterion;

namespace qv::job {
class RunProgress;
}

// The job's progress: units done of the total, and the weight of one tree.
struct TreeJobProgress {
  uint64_t done = 0;
  uint64_t total = 0;
  uint64_t perTreeWeight = 0;  // 0 counts as 1
};

namespace qv {

class IItemJob : public IJobDocument {
 public:
  // The targets the job gives its item controllers.
  static constexpr int32_t kNoWork = 0;
  static constexpr int32_t kAnalyse = 1024;
  static constexpr int32_t kSynchronise = 1536;
  static constexpr int32_t kFinalise = 1792;

  // The job as a framework object, to hold it or to send it events.
  virtual CFunc& Object() = 0;
  // Null only for a job without settings.
  virtual CAssociationSettings* Settings() const = 0;
  // The target of the job's item controllers in the current run.
  virtual int32_t TargetForItems() const = 0;

  // The current run.
  // Its session; the null key outside a run.
  virtual const CID& SessionID() const = 0;
  // Started by a trigger rather than by the user.
  virtual bool IsAutomaticRun() const = 0;
  // True while a stop waits for the folders' sessions to close.
  virtual bool IsStopping() const = 0;
  // The command COMMAND_STOP.
  virtual void Stop() = 0;
  // Carried by every task of the job.
  virtual CThreadCriterion* ThreadCriterion() const = 0;
  // The counters of the run; null outside one.
  virtual CSessionStatistics* RunStatistics() const = 0;
  // The trees of the current run by super tree; null outside a run.
  virtual CFunc* RunTrees() const = 0;
  // None before the job made it.
  virtual CSyncGraph* GetJoinedGraph() = 0;
  // The graph the folder's stored metadata brought into the run; null when
  // its tree keeps none.
  virtual CSyncGraph* StoredGraphOf(CSyncSuperTreeDoc& superTree) = 0;
  // DIRECTION_OMBRIX, or (a strong reference to) the super tree whose state
  // goes to the others.
  virtual DaValue SyncDirection() = 0;

  // Its folders.
  virtual int64_t GetSuperTreeCount() const = 0;
  // Null for an ID that names no folder of the job.
  virtual CSyncSuperTreeDoc* GetSuperTreeByID(const CID& treeID) = 0;
  // The planned writes (kind 1) and deletions (kind 2) per folder; a size of
  // -1 is not known.
  virtual void AddTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size) = 0;
  virtual void RemoveTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size) = 0;

  // Progress of the execution stage, in bytes.
  virtual TreeJobProgress& Progress() = 0;
  // The items done of those planned, and the rate the user sees.
  virtual job::RunProgress& UserProgress() = 0;
  // Fires "M_OnProgressStateChanged" on the job.
  virtual void OnProgressStateChanged() = 0;
  // The bytes left, split evenly over the trees whose storage applies its
  // changes at close.
  virtual uint64_t GetAverageRemainingPerTree() = 0;

  // A message of severity 3000; true when no error is pending afterwards.
  virtual bool AddInformationMessage(std::string_view text) = 0;
  // A message that stands for nothing any more (a question answered or
  // withdrawn, the line of an operation that ended) leaves the job's messages.
  virtual void WithdrawMessage(CFunc* message) = 0;

 protected:
  ~IItemJob() = default;
};

}  // namespace qv
