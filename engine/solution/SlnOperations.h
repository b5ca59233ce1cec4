// The bases of the operations job execution runs on worker threads. An
// operation is a solution node that hands one task body to the background
// operation (or runs it inline), gets the completion back on the
// user-interface thread, and ends at 4096; a failure goes through the job's
// error rules. The task body works only on its own task object and the
// storage interface handed to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/solution/SlnAccomplishBase.h"
#include "framework/threads/ThreadCriterion.h"
#include "framework/threads/ThreadTask.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CPathBase;

namespace qv {
class IItemJob;
}

inline constexpr CID M_AutoRetryScheduleEvent("M_AutoRetryScheduleEvent");

// Severities of an operation's message lines.
inline constexpr int32_t kSeverityOperationActivity = 1000;
inline constexpr int32_t kSeverityActionDone = 2000;
inline constexpr int32_t kSeverityHandlingNote = 3000;
inline constexpr int32_t kSeverityOperationError = 7000;

// What GetDataSize's size counts.
enum DataSizeKind : int32_t { kNoDataSize = 0, kDataTransferred = 1, kDataDeleted = 2 };

class CSlnSystemOperation : public CSlnAccomplishBase {
  QV_DECLARE_CLASS(CSlnSystemOperation, CSlnAccomplishBase)
 public:
  // An empty activity message; the run counts as succeeded until it fails.
  void PostConstruct() override;
  // A pending automatic retry goes first. A task still queued or running is
  // left alone: its completion finds the operation inactive and is dropped.
  void DeactivateSolution() override;
  // A planned action counts as an item of its job's run once it starts, and
  // as done once it ends.
  void OnPostStateChange(int32_t previousState) override;

  // In slot order, after StartDoingImpl.
  // 4 skip, 8 retry, any other code finishes.
  void OnUserAnswer(int32_t answer) override;
  // Adds where the operation worked to the error being filled.
  virtual void AddErrorPositionMessageToCtx(CStdError* error);
  virtual std::string GetStatusText();
  // The bytes the operation counts in the job's progress.
  virtual uint64_t GetProgressSize();
  virtual int32_t GetDataSize(uint64_t& size);
  // Reads the task's result; every concrete operation provides it.
  virtual void OnAfterThreadTaskFinishedImpl();
  // The completion of a stopping job: the result is dropped and the operation ends.
  virtual void AssociationStopped();
  // The action-done line; false when the operation writes none.
  virtual bool GetActionDoneLogMessage(std::string& text);
  virtual std::string GetErrorDescription();
  virtual std::string GetSyncItemDefinition();
  virtual std::string GetDestinationDefinition();
  // Marks the operation and the item it works for failed; false without an item.
  virtual bool MarkItemError();

  // Hands m_ThreadTaskFuncPtr to a worker of the job's thread criterion, or
  // runs it here when m_bRunInline is set.
  void ScheduleThreadTask();
  // The start of every run: drops the previous run's error and question.
  // False while an error is pending.
  bool BeginRun();
  // Makes the body the current task (a previous one goes) and schedules it.
  void RunThreadTask(std::unique_ptr<CBackgroundTask> body);
  // The current task's body, for the completion.
  CBackgroundTask* ThreadTaskBody() const;
  template <typename Body>
  Body* ThreadTaskBodyAs() const {
    return dynamic_cast<Body*>(ThreadTaskBody());
  }

  // The job the operation works for, found by its parent's class key; empty
  // for an operation without job.
  CIPtr<qv::IItemJob> GetAssocSync();
  // Adds done bytes to the job; fires its progress event once per whole percent.
  void AddProgressBytes(uint64_t bytes);
  bool SetActivityMessage(const std::string& text);
  bool PublishActivityMessage();
  bool AddUserMessageLine(const std::string& text, int32_t severity);
  // A severity-3000 line that takes the place of the action-done line.
  bool AddHandlingNote(const std::string& text);
  // The handling note of a failed task: the text, what failed and where.
  bool AddErrorLogLine(const CBackgroundTask& task, const std::string& text);

  // Error rules; defined in engine/operations/OperationErrorRules.cpp.
  // 1 when a rule handled the failure; otherwise the failure is asked about
  // with Retry only.
  int HandleOperationError(const CBackgroundTask& task, int32_t buttonFlag);
  bool GetErrorHandlingMode(const CBackgroundTask& task, int32_t& mode);
  int ApplyErrorHandlingMode(const CBackgroundTask& task, int32_t mode, int32_t buttonFlag);
  // Builds the error record of the failed task in m_StdErrorPtr.
  bool AddOperationErrorMessage(const CBackgroundTask& task);
  bool ScheduleAutoRetry(int32_t& waitSeconds);
  void CancelAutoRetry();

  void MOnBeforeThreadTaskStarted(DaValueList& in, DaValueList& out);
  void MOnAfterThreadTaskFinished(DaValueList& in, DaValueList& out);
  void MAutoRetryScheduleEvent(DaValueList& in, DaValueList& out);
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  CTTPtr<CThreadTaskFunc> m_ThreadTaskFuncPtr;  // the current run's task; none between runs
  CTTPtr<CUserMessage> m_spActivityMessage;     // what the operation is doing
  int32_t m_bSucceeded = 1;
  int32_t m_bRetryPending = 0;         // an automatic retry is set on the scheduler
  int32_t m_bRunInline = 0;            // the body runs on the calling thread
  int32_t m_bLogActionDone = 0;        // write the action-done line after the task
  int32_t m_nRetryCount = 0;           // automatic retries scheduled over the operation's life
  int32_t m_bCountProgressOnSkip = 0;  // a skip still counts the progress size
  CWPtr m_wpThreadContext;             // the job's CThreadCriterion

 private:
  enum RunItemState : int32_t { kNotAnItem = 0, kPlannedItem = 1, kDoneItem = 2 };
  bool IsPlannedAction();
  int32_t m_nRunItemState = kNotAnItem;  // how the job's run counts this action

  // Ends the completion: the activity and the task go, and an error the
  // completion raised becomes the operation's and finishes it.
  void EndCompletion(const CSPtr& finishedTask);
  // A new run may start: none is queued or running.
  bool IsIdleBetweenRuns() const { return !m_ThreadTaskFuncPtr.Peek(); }
};

class CSlnPhysicalLevelOperation : public CSlnSystemOperation {
  QV_DECLARE_CLASS(CSlnPhysicalLevelOperation, CSlnSystemOperation)
 public:
  // Then the storage interface goes.
  void DeactivateSolution() override;
  // The storage interface, a new reference; empty when there is none.
  qv::ComPtr<qv::ISyncPhysicalSystem> GetPhysicalSystem() const { return m_spPhysicalSystem; }
  // The location whose service account the account upgrade page names; only
  // the opening of a session knows it.
  virtual CPathBase* AccountLocation() const { return nullptr; }
  void SetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem> storage) {
    m_spPhysicalSystem = std::move(storage);
  }

  qv::ComPtr<qv::ISyncPhysicalSystem> m_spPhysicalSystem;
};

// How GetAssocSync finds the job through an operation's parent: classes whose
// children are operations register their way to the job under their class key.
using JobOfOperationParent = CIPtr<qv::IItemJob> (*)(CSlnBase& parent);
void RegisterOperationParent(const CID& classKey, JobOfOperationParent job);
// The job of a parent of that class; empty for a class that registered none.
CIPtr<qv::IItemJob> JobOfParent(CSlnBase& parent);

#define QV_REGISTER_OPERATION_PARENT(Class)                                     \
  static const bool QV_CONCAT(g_operationParent_, __LINE__) =                   \
      (RegisterOperationParent(Class::ClassKey(),                               \
                               [](CSlnBase& node) -> CIPtr<qv::IItemJob> {      \
                                 return CIPtr<qv::IItemJob>(                    \
                                     static_cast<Class&>(node).GetAssocSync()); \
                               }),                                              \
       true);
