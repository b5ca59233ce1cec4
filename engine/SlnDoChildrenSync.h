// The nodes that synchronise the children of a folder, the item controller of
// that folder above them, and the job controller at the top of a job.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/AssociationThreadCriterion.h"
#include "engine/SlnWChildMap.h"
#include "framework/containers/UnivMap.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"

class CSlnConcreteItems;
class CSlnDoAssocSync;
class CSlnDoItemSync;
class CSyncSuperTreeDoc;

inline constexpr CID M_SetUserCommand("M_SetUserCommand");
inline constexpr CID M_OnProgressStateChanged("M_OnProgressStateChanged");

class CSlnDoChildrenSync : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoChildrenSync, CSlnWChildMap)
 public:
  // The item controller of the folder whose children this node synchronises;
  // empty without a parent.
  virtual CTTPtr<CSlnDoItemSync> GetParentDoItemSync();
  // The job this node works for; empty when there is no item above it or the
  // item has no job.
  virtual CTTPtr<CSlnDoAssocSync> GetAssocSync();
  // Stores the target every child item controller works towards and gives it to them.
  void SetTargetStateForChildren(int32_t state);

  int32_t m_TargetStateForChildren = 0;
};

class CSlnDoItemSync : public CSlnBase {
  QV_DECLARE_CLASS(CSlnDoItemSync, CSlnBase)
 public:
  // Its parent is the job itself.
  bool IsRootItem() const;
  // The job, while it lives.
  CTTPtr<CSlnDoAssocSync> GetAssocSync() const;
  // Ties the message to this item: the message learns the item, the item's
  // state and whether the item's own message is marked failed, and tells
  // its observers.
  void LinkMessageToItem(CFunc* message);
  // An operation on the item failed: the item is not synchronised in this
  // run, and its own message, for the messages linked to it, shows it failed.
  void MarkItemMessageError();
  // Names that are never synchronised (the metadata folder, system folders,
  // recycle bins and trash folders), for this item in its parent folder.
  bool IsAlwaysExcludedItem(const std::string& name);
  // The item's name as its first concrete item with characteristics knows
  // it; the empty text for the job's root item.
  bool GetHumanRedableItemName(std::string& name);
  // The item controller of the folder that holds this item; none for the root item.
  CTTPtr<CSlnDoItemSync> GetParentItem() const;
  // Its job counts the conditions of its new state.
  void OnPostStateChange(int32_t previousState) override;
  void OnTargetStateChange(int32_t previousTarget) override;
  // How many concrete trees the item has and how many of them hold their
  // stored metadata; false while the item has no concrete trees.
  virtual bool GetConcreteTreeCounts(uint32_t& trees, uint32_t& loaded);

  CID m_ItemKey = NullCID;     // the item's key in its folder; null for the job's root item
  CWPtr m_SlnDoAssocSyncWPtr;  // the item's CSlnDoAssocSync
  CTTPtr<CSlnDoChildrenSync> m_SlnDoChildrenSyncPtr;  // child solution; none for a file
  CTTPtr<CSlnConcreteItems> m_SlnConcreteItemsPtr;    // child solution: its copy in each tree
  DaValue m_DaRecentModificationUSIS;                 // the item's state key ("USIS_...")
  CWPtr m_SyncItemMessagePtr;                         // the item's CUserMessage
  // 1 from the start of the item's analysis until an operation on it fails;
  // while it is 0 the item is not synchronised.
  int32_t m_bNoItemError = 0;
  // Whether, and in which conditions, the job counts the item.
  bool m_bCounted = false;
  uint16_t m_nConditionMask = 0;
};

class CSlnDoTrivialChildrenSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoTrivialChildrenSync, CSlnDoChildrenSync)
};

// One job: its folders, its settings and its messages, the commands it takes
// and the counts of its item controllers' conditions, from which the run
// decides what to do next.
class CSlnDoAssocSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoAssocSync, CSlnDoChildrenSync)
 public:
  static constexpr int kConditionCount = 14;
  using ConditionCounters = std::array<uint64_t, kConditionCount>;
  static constexpr int32_t kRunStarting = 4095;
  static constexpr int32_t kRunGoingOn = 4096;
  // The targets it gives its item controllers.
  static constexpr int32_t kNoWork = 0;
  static constexpr int32_t kAnalyse = 1024;
  static constexpr int32_t kSynchronise = 1536;
  static constexpr int32_t kFinalise = 1792;
  // Status attributes the commands keep.
  static constexpr int32_t kAttributeAnalysing = 4;
  static constexpr int32_t kAttributeExecuting = 5;
  static constexpr int32_t kAttributeUndefinedTree = 8;
  static constexpr int32_t kAttributeCanAnalyse = 9;
  static constexpr int32_t kAttributeCanSynchronise = 10;
  static constexpr int32_t kAttributeCanStop = 11;
  static constexpr int kStatusAttributeCount = 13;

  CSlnDoAssocSync();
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
  CTTPtr<CSlnDoItemSync> GetParentDoItemSync() override { return CTTPtr<CSlnDoItemSync>(); }
  CTTPtr<CSlnDoAssocSync> GetAssocSync() override { return CTTPtr<CSlnDoAssocSync>(this); }
  // The job keeps the messages of its nodes, in the order they came; each
  // learns its job.
  void AddUserMessage(const CSPtr& message, int32_t flags) override;
  int32_t GetStatusAttribute(int32_t index) override;
  void SetStatusAttribute(int32_t index, int32_t value) override;
  // Idle, with the message views built.
  void ActivateSolution() override;
  // Stops a run, stops watching, drops its timers and its item controllers.
  void DeactivateSolution() override;
  // A run is wanted: the root item controller is made and given its target.
  void ContinueToTargetState() override;

  // Whether the command can be given now; answered from the counters.
  bool GetUserCommandStatus(const CID& command);
  // Sets the job running towards the command's target for its items.
  void StartCommand(const CID& command);
  // Stops first; the command starts once the folders' sessions are closed.
  void StopThenStartCommand(const CID& command);

  // The name the user gave; without one the profile's next default name,
  // which the job keeps from then on.
  std::string GetAssocName();
  // False for the same name, a name another job has, or a job outside a profile.
  bool SetAssocName(std::string_view name);
  std::string CreateDefaultAssocName();
  // Takes the settings and makes them the job's.
  void SetSettings(CAssociationSettings* settings);
  // The settings know their job.
  void ConnectSettings();

  // Kind 4: analysis, kind 5: execution; false for other kinds.
  bool GetProgressPercent(int32_t kind, int32_t& percent);
  // The listener hears "M_OnProgressStateChanged" while attached.
  void CreateProgressBarMessage(bool attach, const DaValue& listener);

  // The planned writes (kind 1) and deletions (kind 2) per folder; a size of
  // -1 is not known.
  void AddTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size);
  void RemoveTreeActionStatistics(const CID& superTreeID, int32_t kind, int64_t size);
  uint64_t GetSuperTreeStatisticsValue(const CID& superTreeID, int32_t kind);

  // The find window's criterion: one filter rule whose mask is "*".
  CSPtr GetFindCriterion();
  // Whether a folder of the job lies on the drive mounted at the mount point.
  bool IsSpecifiedRemovableDeviceInAssociation(std::string_view mountPoint, bool removal);

  // An item controller below the job changed its state: its conditions are
  // counted anew and the stage handling runs.
  void OnItemStateChanged(CSlnDoItemSync& item);
  // Hands the counters that changed since last time to the stage logic.
  void HandleStageChanges();
  const ConditionCounters& ItemConditionCounters() const { return m_ItemConditionCounters; }

  // The run's reactions and its stop, which the job's run gives them; until
  // then a counter change is taken as handled and there is nothing to close.
  // True when the change was handled, false to be told again later.
  virtual bool OnConditionCounterChanged(int index, uint64_t previous, uint64_t current);
  // 0: nothing to close, 1: cannot be closed now, 2: closing asynchronously.
  virtual int CloseTreeSessions(CFunc* runningTask);
  void CleanAssociationAfterStop();
  // A tree's session closed; after the last one a pending command runs.
  void CloseSessionForTreeCharacteristic(CFunc* tree);
  // A new folder with one tree, appended.
  bool CreateNewSuperTree(CTTPtr<CSyncSuperTreeDoc>& created);
  void RemoveSuperTreeFromAssoc(CSyncSuperTreeDoc* superTree);
  void UpdateUndefinedTreeAttribute();
  void UpdateCommandStatusAttributes();
  void RenewThreadCriterion();
  // A message of severity 3000; true when no error is pending afterwards.
  bool AddInformationMessage(std::string_view text);
  int64_t GetSuperTreeCount() const;

  // "PR_Def": a tree was added, removed or changed; 0 when nothing of the
  // definition changed that would end a run.
  void MOnSyncTreeChanged(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key, "PR_Value" its argument.
  void MSetUserCommand(DaValueList& in, DaValueList& out);
  // "PR_Button": a stop or skip-all for the whole job, passed on by the node
  // that asked. The job's run, which acts on them, is not built yet.
  void MButtonPressed(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the job's ID as 32 hexadecimal digits.
  void MGetAssocID(DaValueList& in, DaValueList& out);
  void MGetAssocName(DaValueList& in, DaValueList& out);
  void MSetAssocName(DaValueList& in, DaValueList& out);
  // "PR_Def" = command key -> "PR_Def": 1 when available.
  void MGetUserCommandStatus(DaValueList& in, DaValueList& out);

  // Triggers, option handlers, status and notification program (engine/triggers/).
  static constexpr int32_t kAttributeHasTrigger = 1;
  static constexpr int32_t kAttributeHasOwnTrigger = 2;
  static constexpr int32_t kAttributeRetryMessages = 6;
  static constexpr int32_t kAttributeImportantMessages = 7;
  static constexpr int32_t kAttributeErrorMessages = 12;
  // Requests an automatic run: leaves a manual run alone, restarts an
  // automatic one that shows errors.
  void StartAutoSynchronize();
  // Start: the folders are watched 10 seconds from now. Stop: at once.
  void ScheduleFolderChangeNotification(bool start);
  void RecalculateScheduleStatusAttributes();
  void RequestPowerManagerUpdate();
  int32_t GetAggregatedStatusAttribute() const { return m_nAggregatedStatus; }
  // ACTION_STATE_INIT, ACTION_STATE_DONE or a message: starts the user's programs.
  void CreateExternalNotification(const DaValue& what);
  // Every item controller decides again; the run gives it its work.
  virtual void OnSyncItemSettingsChanged();
  // 1 replaced files, 2 deleted files; the run gives it its work.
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
  void MOnwinner_tree_idChanged(DaValueList& in, DaValueList& out);
  void MApplySyncDirection(DaValueList& in, DaValueList& out);
  void MGetMimicDeleted(DaValueList& in, DaValueList& out);
  void MGetMimicChanged(DaValueList& in, DaValueList& out);
  void MSetMimicDeleted(DaValueList& in, DaValueList& out);
  void MSetMimicChanged(DaValueList& in, DaValueList& out);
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
  int32_t m_nAggregatedStatus = 0;
  CID m_cidAppliedDirection = NullCID;  // the direction whose follow-up steps ran last
  int32_t m_nPropagateDeletion = 0;
  int32_t m_nPropagateModification = 0;

  CSPtr m_SuperTreesPtr;  // a CUnivOrderedMap of CSyncSuperTreeDoc; none until the first folder
  CTTPtr<CUnivMap> m_SuperTreesStatistics;  // super-tree ID -> CTreeAccountingStatistics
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
  int64_t m_CurCompleteIx = 0;
  CSPtr m_GraphPtr;
  CSPtr m_SessionStatisticsPtr;
  CTTPtr<CAssociationSettings> m_Settings;
  uint32_t m_LastCommandAuthority = 0;
  int64_t m_nCompletedSyncSessions = 0;

  ConditionCounters m_ItemConditionCounters{};
  ConditionCounters m_HandledConditionCounters{};
  uint64_t m_nExpectedItemCount = 0;  // divisor of the analysis percentage; 0 until the run opens
  uint64_t m_nAnalysisPercent = 0;
  uint64_t m_nTotalBytes = 0;  // progress of the execution stage, in bytes
  uint64_t m_nDoneBytes = 0;
  int32_t m_nDeferStageHandling = 0;
  CSPtr m_SubstantialDifferenceWarningPtr;
  std::array<int32_t, kStatusAttributeCount> m_StatusAttributes{};
  uint64_t m_ftRunBegin = 0;
  int32_t m_nProgressListeners = 0;
  CTTPtr<CAssociationThreadCriterion> m_ThreadCriterionPtr;  // carried by every task of the job
  CSPtr m_FindCriterionPtr;
  CSPtr m_RunTreesMapPtr;
  CTTPtr<CUnivMap> m_OpenSessionTreesPtr;
  int32_t m_bStopping = 0;  // non-zero while a stop waits for sessions to close
  CID m_PendingCommand = NullCID;
  std::string m_sRunErrorText;

 private:
  void StopCommand(DaValueList& out);
  void UpdateAnalysisPercent();
  void ResetRunRecord();
};
