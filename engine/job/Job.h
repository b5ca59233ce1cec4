// What the user interface and the menus ask of a job: its identity, name and
// settings, its status, its progress and the runs they start. The job
// controller (engine/job/SlnDoAssocSync.h) is its one implementation; a page
// or a menu includes this header, not the controller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/job/JobKeys.h"
#include "framework/core/CID.h"
#include "framework/core/CachedCast.h"
#include "framework/threads/MessageLoop.h"

class CAssociationSettings;
class CFunc;
class CSlnDoAssocSync;
class CSyncSuperTreeDoc;

namespace qv {

namespace job {
class RunProgress;
}

class IJob {
 public:
  // The job's status attributes, by index.
  static constexpr int32_t kAttributeHasTrigger = 1;
  static constexpr int32_t kAttributeHasOwnTrigger = 2;
  static constexpr int32_t kAttributeAnalysing = 4;
  static constexpr int32_t kAttributeExecuting = 5;
  static constexpr int32_t kAttributeRetryMessages = 6;
  static constexpr int32_t kAttributeImportantMessages = 7;
  static constexpr int32_t kAttributeUndefinedTree = 8;
  static constexpr int32_t kAttributeCanAnalyse = 9;
  static constexpr int32_t kAttributeCanSynchronise = 10;
  static constexpr int32_t kAttributeCanStop = 11;
  static constexpr int32_t kAttributeErrorMessages = 12;
  static constexpr int kStatusAttributeCount = 13;

  // The job as a framework object (events, invocations, holders) and as the
  // controller the profile runner and the job collection take.
  virtual CFunc& Object() = 0;
  virtual CSlnDoAssocSync& Controller() = 0;

  virtual const CID& JobID() const = 0;
  // The name the user gave, or the profile's next default name.
  virtual std::string GetAssocName() = 0;
  // False for the same name, a name another job has, or a job outside a profile.
  virtual bool SetAssocName(std::string_view name) = 0;
  // Null only for a job without settings.
  virtual CAssociationSettings* Settings() const = 0;
  // The CUnivOrderedMap of its CSyncSuperTreeDoc folders, in the job's
  // order; null until the first folder.
  virtual CFunc* SuperTrees() const = 0;
  // Null for an ID that names no folder of the job.
  virtual CSyncSuperTreeDoc* GetSuperTreeByID(const CID& treeID) = 0;

  // The highest status kind from 1 to 8 that is set.
  virtual int32_t GetAggregatedGeneralStatus() = 0;
  virtual int32_t GetStatusAttribute(int32_t index) = 0;
  // The message a run under way waits for the user to answer (the job's
  // question, or the first of its important messages that asks); null when
  // nothing waits.
  virtual CFunc* WaitingQuestion() = 0;
  // The latest session was refused by the job itself, or left items in error.
  virtual bool LastSessionRefused() const = 0;
  virtual bool LastSessionLeftErrors() const = 0;

  // Kind 4: analysis, kind 5: execution; false for other kinds.
  virtual bool GetProgressPercent(int32_t kind, int32_t& percent) = 0;
  // The bytes the execution stage has done of its total, and the rate and
  // time left the user sees.
  virtual uint64_t DoneBytes() const = 0;
  virtual uint64_t TotalBytes() const = 0;
  virtual const job::RunProgress& ShownProgress() const = 0;

  // A synchronisation asked for while a run still holds the folders'
  // sessions starts once they are closed; false when none is open.
  virtual bool SynchroniseAgainWhenSessionsClose() = 0;
  // A command of engine/job/JobKeys.h (COMMAND_ANALYZE, COMMAND_STOP, ...).
  virtual void SetUserCommand(const CID& command) = 0;

 protected:
  ~IJob() = default;
};

// The job an object is, while it lives; null for anything else.
inline IJob* LiveJob(CFunc* object) { return LiveCast<IJob>(object); }

}  // namespace qv
