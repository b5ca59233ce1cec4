// The job controller at the top of a job. Only the engine's files that run a
// job include it; the user interface asks a job through engine/job/Job.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoChildrenSync.h"
#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/Job.h"
#include "engine/job/JobKeys.h"
#include "engine/solution/RunProgress.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/PrivateMembers.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"

class CSlnConcreteItem;
class CSlnConcreteTree;
class CSlnDoItemSync;
class CSyncSuperTreeDoc;
class CSyncTreeDoc;

// One job: its folders, its settings and its messages, the commands it takes
// and the counts of its item controllers' conditions, from which the run
// decides what to do next.
class CSlnDoAssocSync : public CSlnDoChildrenSync, public qv::IControllerJob, public qv::IJob {
  QV_DECLARE_CLASS(CSlnDoAssocSync, CSlnDoChildrenSync)
 public:
  static constexpr int kConditionCount = qv::job::kConditionCount;
  using ConditionCounters = qv::job::Counters;
  static constexpr int32_t kRunStarting = 4095;
  static constexpr int32_t kRunGoingOn = 4096;

  CSlnDoAssocSync();

  // What the user interface asks of the job (engine/job/Job.h), and what its
  // documents and items ask (engine/documents/JobDocument.h,
  // engine/solution/ItemJob.h and the interfaces that extend it).
  CFunc& Object() override { return *this; }
  CSlnDoAssocSync& Controller() override { return *this; }
  const CID& JobID() const override { return m_AssocID; }
  bool GetGivenName(std::string& name) const override;
  CFunc* SuperTrees() const override { return m_SuperTreesPtr.Get(); }
  CAssociationSettings* Settings() const override { return m_Settings.Peek(); }
  int32_t TargetForItems() const override { return m_TargetStateForChildren; }
  const CID& SessionID() const override { return m_CurSessionID; }
  bool IsAutomaticRun() const override { return m_DaDoingAutoSync.IsTrue(); }
  CSessionStatistics* RunStatistics() const override;
  CSyncGraph* StoredGraphOf(CSyncSuperTreeDoc& superTree) override;
  DaValue SyncDirection() override;
  qv::job::RunProgress& UserProgress() override { return m_RunProgress; }
  void HoldStageHandling() override { ++m_nDeferStageHandling; }
  void ReleaseStageHandling() override;
  uint32_t& LastCommandAuthority() override { return m_LastCommandAuthority; }
  uint64_t DoneBytes() const override { return m_TreeProgress.done; }
  uint64_t TotalBytes() const override { return m_TreeProgress.total; }
  const qv::job::RunProgress& ShownProgress() const override { return m_RunProgress; }
  // A new job identifier, its messages, default settings that know their job,
  // and the criterion its thread tasks carry.
  void PostConstruct() override;
  // Stops watching its folders, leaves the profile runner, drops its
  // children and its object ID.
  void UnregisterObjectID() override;
  // The registered members to their defaults, and the run record to zero.
  void InitMembers() override;
  // A job is never copied member by member.
  void CopyMembers(CFunc* other) override;
  // After reading from the profile: at least two folders, the "AlwaysWinner"
  // of the older profiles as the winning folder, a new criterion serial.
  int Deserialize(CReadingContext& context) override;

  // A job has no folder item above it.
  CTTPtr<CSlnDoItemSync> GetOwnerItem() override { return CTTPtr<CSlnDoItemSync>(); }
  CIPtr<qv::IControllerJob> ControllerJob() override { return CIPtr<qv::IControllerJob>(this); }
  // The job keeps the messages of its nodes, in the order they came; each
  // learns its job.
  void AddUserMessage(const CSPtr& message, int32_t flags) override;
  int32_t GetStatusAttribute(int32_t index) override;
  void SetStatusAttribute(int32_t index, int32_t value) override;
  // The highest kind from 1 to 8 that is set: a job also reads as a folder
  // without a path (8), which the generic form, up to 7, would miss.
  int32_t GetAggregatedGeneralStatus() override { return m_nAggregatedStatus; }
  CFunc* WaitingQuestion() override;
  // Idle, with the message views built.
  void ActivateSolution() override;
  // Stops a run, stops watching, drops its timers and its item controllers.
  void DeactivateSolution() override;
  // When the application ends after a run, the item controllers, with their
  // copies and states, and the run's messages stay until the process's end
  // instead of being freed one by one: the states are written and the
  // sessions closed already.
  void LeaveRunToProcessEnd();
  // A run is wanted: the root item controller is made and given its target.
  void ContinueToTargetState() override;

  // Whether the command can be given now; answered from the counters.
  bool GetUserCommandStatus(const CID& command);
  // What a command gives back: the object ID of the folder COMMAND_NEW_TREE
  // made, and for a stop whether the folders' sessions still close.
  struct CommandOutcome {
    std::optional<DaValue> created;
    std::optional<bool> sessionsClosing;
  };
  // Takes a command with its argument (the folder's object ID of
  // COMMAND_REMOVE_TREE, the direction of COMMAND_CHANGE_DIRECTION); nothing
  // while an error is pending.
  CommandOutcome RunUserCommand(const CID& command, const DaValue& argument);
  void SetUserCommand(const CID& command) override;
  // The command COMMAND_STOP.
  void Stop() override;
  // Sets the job running towards the command's target for its items.
  void StartCommand(const CID& command);
  // Stops first; the command starts once the folders' sessions are closed.
  void StopThenStartCommand(const CID& command);
  // A synchronisation asked for while a run still holds the folders' sessions
  // starts once they are closed; false when none is open, and the caller
  // starts it as usual.
  bool SynchroniseAgainWhenSessionsClose() override;
  // Whether a synchronisation waits for the sessions of this run to close.
  bool HasSynchronisationWaiting() const;

  // The name the user gave; without one the profile's next default name,
  // which the job keeps from then on.
  std::string GetAssocName() override;
  bool SetAssocName(std::string_view name) override;
  std::string CreateDefaultAssocName();
  // The settings know their job.
  void ConnectSettings();

  // Kind 4: analysis, kind 5: execution; false for other kinds.
  bool GetProgressPercent(int32_t kind, int32_t& percent) override;
  // The listener hears "M_OnProgressStateChanged" while attached.
  void CreateProgressBarMessage(bool attach, const DaValue& listener);

  // The planned writes (kind 1) and deletions (kind 2) per folder; a size of
  // -1 is not known.
  void AddTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size) override;
  void RemoveTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size) override;
  uint64_t GetSuperTreeStatisticsValue(const CID& superTreeID, int32_t kind);

  // The find window's criterion: one filter rule whose mask is "*".
  CSPtr GetFindCriterion();
  // Whether a folder of the job lies on the drive mounted at the mount point.
  bool IsSpecifiedRemovableDeviceInAssociation(std::string_view mountPoint, bool removal);

  void OnItemStateChanged(CSlnDoItemSync& item) override;
  void HandleStageChanges() override;
  const ConditionCounters& ItemConditionCounters() const override {
    return m_ItemConditionCounters;
  }

  // The run of a job: its reactions to the counters, its session and joined
  // graph, the closing of its trees' sessions and its messages.
  // True when the change was handled, false to be told again later.
  virtual bool OnConditionCounterChanged(int index, uint64_t previous, uint64_t current);
  // 0: nothing to close, 1: cannot be closed now, 2: closing asynchronously.
  virtual int CloseTreeSessions(CFunc* runningTask);
  void CleanAssociationAfterStop();
  // Tells the listeners and the notification program that the run ended.
  void AnnounceRunEnd();
  // The opening of a run's trees, for the item controllers below the job.
  // A tree opened its session and knows its device; the last one to report
  // lets every tree go on to load its metadata.
  void OpenSessionForTreeCharacteristic(CSlnConcreteTree& tree);

  // A tree's session closed; after the last one a pending command runs.
  void CloseSessionForTreeCharacteristic(CFunc* tree);
  void CloseSessionForTreeCharacteristic(CSlnConcreteTree& tree) override;
  void ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) override;
  void MergeSingleGraph(CSyncGraph& graph) override;
  CSyncGraph* GetJoinedGraph() override;
  uint64_t& EstimatedItemCount() override { return m_nExpectedItemCount; }
  TreeJobProgress& Progress() override { return m_TreeProgress; }
  void OnProgressStateChanged() override { FireEventByKey(M_OnProgressStateChanged); }
  bool HandleTreeWarning(const std::string& warning) override;
  void BeginSession();
  void EndSession();
  void StartFinalize();
  void UpdateAllItemCharacteristics();
  void CreateJoinedGraph();
  void CleanUpJoinedGraph();
  CTTPtr<CUnivMap> CollectSyncNodesInUseToMap();
  // The copies of the job's items in the participating folders, in the job's order.
  bool ForEachParticipatingCopy(const char* place,
                                const std::function<bool(CSlnConcreteItem&)>& visit);
  CID CalculateParticipatingMetadataIDSum();
  void CreateSummaryMessage();
  // 1: the run waits for the user's answer or stops; 0: it goes on.
  int CreateSubstantialDifferenceWarning();
  void GetChangedItems(uint64_t& items, uint64_t& changed);
  // A message of severity 1000; false when it could not be added.
  bool CreateMessage(std::string_view text);
  // Stops the job and says why with the key's text about the job.
  void CreateErrorMessageAndStop(const CID& textKey);
  // The run is refused with the text, which says why.
  void RefuseRun(std::string_view text);
  // A run asked of a job whose folders are not all set is refused, naming
  // the first folder that lacks what its storage needs.
  void RefuseIncompleteRun();
  // True when the job's latest session was stopped by the job itself because
  // it could not be run (too few folders, no root item).
  bool LastSessionRefused() const override { return m_bLastSessionRefused; }
  // True when items of the job's current or latest session failed.
  bool LastSessionLeftErrors() const override;
  void CreateIgnoreSyncActionMessage();
  int64_t GetReadySuperTreeCount();
  CSyncTreeDoc* GetFirstTreeWithoutPath();
  CSyncSuperTreeDoc* GetSuperTreeByID(const CID& treeID) override;
  void MAddEdgeToJoinedGraph(DaValueList& in, DaValueList& out);
  void MAddSyncItemEdgesInUseToMap(DaValueList& in, DaValueList& out);
  void MCleanUpSingleNodeEdges(DaValueList& in, DaValueList& out);
  void MCleanUpSingleEdge(DaValueList& in, DaValueList& out);
  void MCleanUpSingleNode(DaValueList& in, DaValueList& out);
  void MGetSyncGraphBySuperTree(DaValueList& in, DaValueList& out);
  // The activity line of a stage that started or finished.
  void AddActivityMessage(bool analysing, bool started);
  // A message of the job with the text at the severity; false when it was
  // not added, with a General Error naming `place` when it could not be made.
  bool AddJobMessage(std::string_view text, int32_t severity, const char* place);
  // Adds the message to the job's list, which holds it or (`held` false)
  // keeps it while another holds it.
  void ListMessage(const CSPtr& message, bool held);
  // A new folder with one tree, appended.
  bool CreateNewSuperTree(CTTPtr<CSyncSuperTreeDoc>& created);
  void RemoveSuperTreeFromAssoc(CSyncSuperTreeDoc* superTree);
  void UpdateUndefinedTreeAttribute();
  void UpdateCommandStatusAttributes();
  void RenewThreadCriterion();
  bool AddInformationMessage(std::string_view text) override;
  void WithdrawMessage(CFunc* message) override;
  int64_t GetSuperTreeCount() const override;

  // "PR_Def": a tree was added, removed or changed; 0 when nothing of the
  // definition changed that would end a run.
  void MOnSyncTreeChanged(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key, "PR_Value" its argument.
  void MSetUserCommand(DaValueList& in, DaValueList& out);
  // "PR_Button": the answer to the job's own question, or a stop or an
  // answer for all, passed on by the node that asked.
  void MButtonPressed(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the job's ID as 32 hexadecimal digits.
  void MGetAssocID(DaValueList& in, DaValueList& out);
  void MGetAssocName(DaValueList& in, DaValueList& out);
  void MSetAssocName(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key -> "PR_Def": 1 when available.
  void MGetUserCommandStatus(DaValueList& in, DaValueList& out);

  // Triggers, option handlers, status and notification program (engine/triggers/).
  // Requests an automatic run: leaves a manual run alone, restarts an
  // automatic one that shows errors.
  void StartAutoSynchronize();
  // Start: the folders are watched 10 seconds from now. Stop: at once.
  void ScheduleFolderChangeNotification(bool start);
  void RecalculateScheduleStatusAttributes();
  void RequestPowerManagerUpdate();
  // ACTION_STATE_INIT, ACTION_STATE_DONE or a message: starts the user's programs.
  void CreateExternalNotification(const DaValue& what);
  // Every item controller decides again (engine/run/).
  virtual void OnSyncItemSettingsChanged();
  // Bit 1 the change policies, bit 2 the delete policies, made again (engine/run/).
  virtual void InitializeVersioningPolicy(int32_t kind);
  void MScheduleTimerEvent(DaValueList& in, DaValueList& out);
  void MScheduleFolderChangeEvent(DaValueList& in, DaValueList& out);
  void MInitializeFolderChangeNotification(DaValueList& in, DaValueList& out);
  void MOnDeviceArrival(DaValueList& in, DaValueList& out);
  void MOnDeviceRemove(DaValueList& in, DaValueList& out);
  void MIdleBeginEvent(DaValueList& in, DaValueList& out);
  void MIdleEndEvent(DaValueList& in, DaValueList& out);
  void MOnIdleSchedulerEvent(DaValueList& in, DaValueList& out);
  void MOnevery_time_period_schedulerChanged(DaValueList& in, DaValueList& out);
  void MOnwhen_file_changed_schedulerChanged(DaValueList& in, DaValueList& out);
  void MOndrive_connected_schedulerChanged(DaValueList& in, DaValueList& out);
  void MOnusing_idle_schedulerChanged(DaValueList& in, DaValueList& out);
  void MOnOtherSchedulerChanged(DaValueList& in, DaValueList& out);
  // "PR_Def": DIRECTION_OMBRIX or a folder's object ID.
  void MSetSyncDirection(DaValueList& in, DaValueList& out);
  // False when the administrator's settings refuse the change (the user was told).
  bool SetSyncDirection(const DaValue& requested);
  // -> "PR_Def": DIRECTION_OMBRIX, or the super tree that leads (engine/decisions/).
  void MGetSyncDirection(DaValueList& in, DaValueList& out);
  void MOnwinner_tree_idChanged(DaValueList& in, DaValueList& out);
  void MApplySyncDirection(DaValueList& in, DaValueList& out);
  void MGetMimicDeleted(DaValueList& in, DaValueList& out);
  void MGetMimicChanged(DaValueList& in, DaValueList& out);
  // "PR_Def" 0 holds the propagation back, anything else lets it through ->
  // "PR_Def": 1 when nothing came of it, 0 otherwise.
  void MSetMimicDeleted(DaValueList& in, DaValueList& out);
  void MSetMimicChanged(DaValueList& in, DaValueList& out);
  // What letting deletions (modifications) through, or holding them back with
  // a rule of the exclusion filter, came to.
  enum class PropagationChange {
    kRefused,     // by the administrator's settings; the user was told
    kNoSettings,  // the job has none
    kNothing,     // the rule could not be made, or was not there to remove
    kApplied,
  };
  PropagationChange SetMimicDeleted(bool propagate);
  PropagationChange SetMimicChanged(bool propagate);
  void MOnpropagate_deletion_stateChanged(DaValueList& in, DaValueList& out);
  void MOnpropagate_modification_stateChanged(DaValueList& in, DaValueList& out);
  void MApplyPropagateDeletion(DaValueList& in, DaValueList& out);
  void MApplyPropagateModification(DaValueList& in, DaValueList& out);
  void MOnChangePolicyChanged(DaValueList& in, DaValueList& out);
  void MOnDeletePolicyChanged(DaValueList& in, DaValueList& out);
  void MOnfilters_formChanged(DaValueList& in, DaValueList& out);
  // "PR_Def": the mode node that changed.
  void MOnErrorSettingsChanged(DaValueList& in, DaValueList& out);
  void MOnWarningSettingsChanged(DaValueList& in, DaValueList& out);
  // "PR_Item": the message a view took in.
  void MOnNewItem(DaValueList& in, DaValueList& out);
  void MOnRemoveItem(DaValueList& in, DaValueList& out);
  // The re-evaluation, "M_OnSyncAssocChanged" and the watchers a new direction asks for.
  void FollowDirection();

  CSPtr m_SuperTreesPtr;  // a CUnivOrderedMap of CSyncSuperTreeDoc; none until the first folder
  CID m_AssocID = NullCID;
  CSPtr m_sGivenName;  // string object; none until named
  CTTPtr<CUserMessages> m_UserMessagesPtr;
  CSPtr m_InformationMessagesOrderPtr;
  CSPtr m_ImportantMessagesOrderPtr;
  CSPtr m_ErrorMessagesOrderPtr;
  CSPtr m_ProgressMessagesOrderPtr;
  CSPtr m_FindMessagesOrderPtr;
  CID m_CurSessionID = NullCID;
  DaValue m_DaDoingAutoSync;  // integer 1 while the running pass was started automatically
  CSPtr m_GraphPtr;
  CSPtr m_SessionStatisticsPtr;
  CTTPtr<CAssociationSettings> m_Settings;
  uint32_t m_LastCommandAuthority = 0;

  // The progress a user sees and the share of a closing storage (engine/job/JobProgress.cpp).
  uint64_t GetAverageRemainingPerTree() override;
  // Progress of the execution stage, in bytes; the finishing trees add theirs
  // at the weight of one tree.
  TreeJobProgress m_TreeProgress;
  uint64_t& m_nTotalBytes = m_TreeProgress.total;
  uint64_t& m_nDoneBytes = m_TreeProgress.done;
  qv::job::RunProgress m_RunProgress;
  // The run record the stage logic, the commands and the operations share.
  ConditionCounters m_ItemConditionCounters{};
  ConditionCounters m_HandledConditionCounters{};
  uint64_t m_nExpectedItemCount = 0;  // divisor of the analysis percentage; 0 until the run opens
  uint64_t m_nAnalysisPercent = 0;
  CSPtr m_SubstantialDifferenceWarningPtr;
  std::array<int32_t, kStatusAttributeCount> m_StatusAttributes{};
  CTTPtr<CAssociationThreadCriterion> m_ThreadCriterionPtr;  // carried by every task of the job
  CSPtr m_RunTreesMapPtr;
  CTTPtr<CUnivMap> m_OpenSessionTreesPtr;
  int32_t m_bStopping = 0;  // non-zero while a stop waits for sessions to close
  std::string m_sRunErrorText;
  // Held while the item controllers are made, so the stages run once after.
  int32_t m_nDeferStageHandling = 0;

  bool IsStopping() const override { return m_bStopping != 0; }
  CAssociationThreadCriterion* ThreadCriterion() const override {
    return m_ThreadCriterionPtr.Peek();
  }
  CFunc* RunTrees() const override { return m_RunTreesMapPtr.Get(); }
  // What the notification programs are told of the latest run.
  const std::string& RunErrorText() const { return m_sRunErrorText; }
  uint64_t RunBegin() const { return m_ftRunBegin; }
  // The command that starts once the folders' sessions are closed; null when none waits.
  const CID& PendingCommand() const { return m_PendingCommand; }
  // The listeners "CreateProgressBarMessage" attached and has not detached.
  int32_t ProgressListenerCount() const { return m_nProgressListeners; }
  // The runs that ended since the job was made.
  int64_t CompletedSyncSessions() const { return m_nCompletedSyncSessions; }
  // Super-tree ID -> CTreeAccountingStatistics of the current run; null before its first plan.
  CUnivMap* SuperTreesStatistics() const { return m_SuperTreesStatistics.Peek(); }

 protected:
  // The command itself, for both the typed call and "M_SetUserCommand"; a
  // stand-in job of a test takes its commands here.
  virtual CommandOutcome TakeUserCommand(const CID& command, const DaValue& argument);

 private:
  QV_PRIVATE_MEMBERS_REGISTERED
  // A run whose folders had nothing left to close (still opening, or
  // waiting for an answer) ends here, and says so as a closed run does.
  void StopCommand(CommandOutcome& outcome);
  void UpdateAnalysisPercent();
  void ResetRunRecord();

  int32_t m_bDifferenceWarningChecked = 0;
  // While a command replaces the run: its stop is no end of the job's work.
  bool m_bRestarting = false;
  uint64_t m_nRunRecordSerial = 0;  // grows whenever the run record is zeroed
  int32_t m_nAggregatedStatus = 0;
  CID m_cidAppliedDirection = NullCID;  // the direction whose follow-up steps ran last
  int32_t m_nPropagateDeletion = 0;
  int32_t m_nPropagateModification = 0;
  bool m_bLastSessionRefused = false;
  bool m_bLastSessionLeftErrors = false;
  uint64_t m_ftRunBegin = 0;
  CSPtr m_FindCriterionPtr;
  int32_t m_nProgressListeners = 0;
  CID m_PendingCommand = NullCID;
  CTTPtr<CUnivMap> m_SuperTreesStatistics;
  int64_t m_CurCompleteIx = 0;  // the job's folder count when its session began; 0 outside one
  int64_t m_nCompletedSyncSessions = 0;
};
