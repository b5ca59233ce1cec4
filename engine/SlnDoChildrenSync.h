// The nodes that synchronise the children of a folder, the item controller of
// that folder above them, and the job controller at the top of a job.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/AssociationThreadCriterion.h"
#include "engine/SlnWChildMap.h"
#include "engine/job/RunProgress.h"
#include "engine/tree/TreeJob.h"
#include "framework/containers/UnivMap.h"
#include "messages/UserMessages.h"
#include "platform/ComPtr.h"
#include "settings/model/AssociationSettings.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnConcreteItem;
class CSlnConcreteItems;
class CSlnDoAssocSync;
class CSlnConcreteTree;
class CSlnDoItemSync;
class CSlnItemActions;
class CSyncItemBaseCharacteristics;
class CSyncSuperTreeDoc;
class CSyncTreeDoc;

inline constexpr CID M_SetUserCommand("M_SetUserCommand");
inline constexpr CID M_OnProgressStateChanged("M_OnProgressStateChanged");

// The children node of a folder item: one item controller per child name the
// folder's copies list now or listed at the last run. It hands them the run's
// target, starts those that wait for their folder, and tells the folder and
// the job how they move on.
class CSlnDoChildrenSync : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnDoChildrenSync, CSlnWChildMap)
 public:
  static constexpr int32_t kPopulating = 4095;
  static constexpr int32_t kPopulated = 4096;

  // Takes over the owner's target, and populates once the owner is analysed.
  void ActivateSolution() override;
  // Every child gets target 0 and goes.
  void DeactivateSolution() override;
  void ContinueToTargetState() override;
  // Passes a child's end of its first pass to the owner; the job counts the child.
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;

  // In slot order.
  // Stores the target of every child item controller and gives it to them.
  virtual void SetChildrenTargetState(int32_t target);
  // The folder item whose children this node holds; none for the job.
  virtual CTTPtr<CSlnDoItemSync> GetOwnerItem();
  // The job this node works for; none without an owner or its job.
  virtual CTTPtr<CSlnDoAssocSync> GetAssocSync();

  // The item controller of the key, made and given the children target when missing.
  void EnsureChildExistsIfNotExcluded(const CID& key);
  // Every item below the node starts its first synchronisation pass, a folder
  // before its children.
  void NotifyEverybodyReadyToSynchronize();
  // The owner item's current state changed from `previous` to `current`.
  void OnOwnerItemStateChanged(int32_t previous, int32_t current);
  // Children for every name the owner's copies list now and listed at the last
  // run, unless the owner's winner decides for its whole content.
  void PopulateChildren();
  void AddChildrenOfCurrentState(CSlnConcreteItem* copy);
  void AddChildrenOfLastState(CSlnConcreteItem* copy);

  int32_t m_TargetStateForChildren = 0;
};

// The item controller: one item path of a job in all of the job's folders at
// once. It reads the item in every tree, has its winner decided, waits for its
// folder and its children through the two synchronisation passes, and brings
// its copies to their final state.
class CSlnDoItemSync : public CSlnBase {
  QV_DECLARE_CLASS(CSlnDoItemSync, CSlnBase)
 public:
  static constexpr int32_t kAnalysing = 767;
  static constexpr int32_t kWinnerDecided = 768;
  static constexpr int32_t kAnalysed = 1024;
  static constexpr int32_t kFirstPass = 1279;
  static constexpr int32_t kSecondPass = 1535;
  static constexpr int32_t kSynchronised = 1536;
  static constexpr int32_t kFinalising = 1791;
  static constexpr int32_t kFinalised = 1792;

  // Registered members to their defaults; the job counts it afresh.
  void InitMembers() override;
  // Takes its job from the parent.
  void ActivateSolution() override;
  // The pending question and the winner go, then the child solutions.
  void DeactivateSolution() override;
  // The stage the current state leads to.
  void ContinueToTargetState() override;
  // The item's message, the parent, the winner and the children node hear of it.
  void OnPostStateChange(int32_t previousState) override;
  void OnTargetStateChange(int32_t previousTarget) override;
  // The copies were read or finalised, or the planned actions ran.
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;
  // The item controller of the folder that holds this item; none for the root item.
  virtual CTTPtr<CSlnDoItemSync> GetParentItem() const;

  // Its parent is the job itself.
  bool IsRootItem() const;
  // The job, while it lives.
  CTTPtr<CSlnDoAssocSync> GetAssocSync() const;
  // The children node's way of handing the run's target to the item.
  void SetTargetStateForItem(int32_t target);

  // The stages.
  void TryBeginAnalysis();
  void BeginAnalysis();
  void OnConcreteItemsPrepared();
  void OnAnalysisDone();
  void BeginSynchronization();
  void ReadyToSynchronize();
  void OnChildDoneChildrenItemSynchronizing_Stage0();
  void OnChildrenStage0Done();
  void OnParentSynchronized();
  void OnSynchronizeFinished();
  void StartFinalization();
  void OnFinalizationDone();

  // The item's copies by super tree; null without them.
  CUnivMap* GetConcreteItemsMap() const;
  CSlnConcreteItem* GetConcreteItemBySuperTree(const DaValue& superTree) const;
  bool GetSyncItemCharacteristicsBySuperTree(CSyncSuperTreeDoc* superTree,
                                             CTTPtr<CSyncItemBaseCharacteristics>& out);
  bool GetLastTimeSyncItemCharacteristicsBySuperTree(CSyncSuperTreeDoc* superTree,
                                                     CTTPtr<CSyncItemBaseCharacteristics>& out);
  // The copies on ready devices do not all carry one compare ID.
  bool HasDifferentStates();
  // A folder in the first ready tree that has it.
  bool IsCanHaveChildren();
  // The winner as a key: the fixed winner's, or the object ID of the winning super tree.
  CID GetWinningActionAsID() const;

  // Names that are never synchronised (the metadata folder, system folders,
  // recycle bins and trash folders), for this item in its parent folder.
  bool IsAlwaysExcludedItem(const std::string& name);
  // The item's name as its first available copy knows it; the empty text for
  // the job's root item.
  bool GetHumanRedableItemName(std::string& name);
  // The path from the job's root, beginning with the separator.
  bool GetHumanRedableItemNameFromRoot(std::string& text);
  // The same through the path under which the storage keeps the item.
  bool GetRealHumanRedableItemNameFromRoot(std::string& text);
  bool CreateRealPath(qv::ComPtr<qv::ISyncPathAttribute>& path, bool withParent);
  // The item's path in the super tree, in the storage's readable form.
  bool CreateFullPathBySuperTree(CSyncSuperTreeDoc* superTree, std::string& text);
  // The path from the root; empty when it cannot be had.
  std::string CreateFullPathBySuperTree();

  // Ties the message to this item: the message learns the item, the item's
  // state and whether the item's own message is marked failed, and tells
  // its observers.
  void LinkMessageToItem(CFunc* message);
  // An operation on the item failed: the item is not synchronised in this
  // run, and its own message, for the messages linked to it, shows it failed.
  void MarkItemMessageError();
  // How many concrete trees the item has and how many of them hold their
  // stored metadata; false while the item has no concrete trees.
  virtual bool GetConcreteTreeCounts(uint32_t& trees, uint32_t& loaded);

  // "PR_Button": the user's answer to one of the item's warnings.
  void MButtonPressed(DaValueList& in, DaValueList& out);
  // -> "PR_Def": GetWinningActionAsID.
  void MGetWinningActionAsID(DaValueList& in, DaValueList& out);
  // -> "PR_Def": ACTION_STATE_INIT, ACTION_STATE_IN_PROGRESS or ACTION_STATE_DONE.
  void MGetActionState(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the item state, excluded for an authority of exactly 1536.
  void MGetGeneralItemState(DaValueList& in, DaValueList& out);
  // "PR_Def" = super tree -> "PR_Def": the current characteristics there.
  void MGetSyncItemCharacteristicsBySuperTree(DaValueList& in, DaValueList& out);
  // "PR_Def" = super tree -> "PR_Def": present there on a ready device.
  void MGetItemExistenceBySuperTree(DaValueList& in, DaValueList& out);
  void MIsCanHaveChildren(DaValueList& in, DaValueList& out);
  // "PR_Def" (optional) = super tree -> "PR_Def": the item's name as a string object.
  void MToFilename(DaValueList& in, DaValueList& out);

  CID m_ItemKey = NullCID;     // the item's key in its folder; null for the job's root item
  CWPtr m_SlnDoAssocSyncWPtr;  // the item's CSlnDoAssocSync
  CTTPtr<CSlnDoChildrenSync> m_SlnDoChildrenSyncPtr;  // child solution
  CTTPtr<CSlnConcreteItems> m_SlnConcreteItemsPtr;    // child solution: its copy in each tree
  // Children still in their first pass; -1 until they are counted.
  int64_t m_nChildrenNotReady = 0;
  DaValue m_DaRecentModificationUSIS;  // the item's state key ("USIS_...")
  CWPtr m_SyncItemMessagePtr;          // the item's CUserMessage
  // 1 from the start of the item's analysis until an operation on it fails;
  // while it is 0 the item is not synchronised.
  int32_t m_bNoItemError = 0;
  // Whether, and in which conditions, the job counts the item.
  bool m_bCounted = false;
  uint16_t m_nConditionMask = 0;

  // The item's winner and its plan (engine/decisions/ holds the logic).
  void MCompareItemAndAssignSyncItemCompareID(DaValueList& in, DaValueList& out);
  void MCheckIfCurItemIsBetterDefaultWinningTreeID(DaValueList& in, DaValueList& out);
  void MAlternativeSelected(DaValueList& in, DaValueList& out);
  void MGetActionDoneUserStrBySuperTree(DaValueList& in, DaValueList& out);
  void MGetLinkID(DaValueList& in, DaValueList& out);
  void MGetItemCollection(DaValueList& in, DaValueList& out);
  void MAddKeyToTreeAlternatives(DaValueList& in, DaValueList& out);
  void MGetAvailableItemForSynchronization(DaValueList& in, DaValueList& out);
  DaValue m_DaProperWinner;  // a weak reference to a super tree, a "WIN_" key or null
  int32_t m_ProperWinnerAuthority = 0;
  DaValue m_DaWinner;  // the final winner, which the plan carries out
  int32_t m_WinnerAuthority = 0;
  DaValue m_DaUserSelectWinningAction;
  int32_t m_UserSelectAuthority = 0;
  // Super tree -> the highest authority with which a child wants the item
  // there, and the child that holds it.
  CTTPtr<CUnivMap> m_SuperTreesChildrenWantToExistPtr;
  CTTPtr<CUnivMap> m_SuperTreesChildrenWantToExistKeepersPtr;
  CTTPtr<CSlnItemActions> m_spSlnItemActions;  // child solution once planned
  CSPtr m_ImportantMessagePtr;                 // the pending warning question
  // 1 when the first planned action is not a deletion, so it runs in the
  // second pass, after the parent's.
  int32_t m_bActionsAfterParent = 0;

 private:
  bool IsConcreteItemsChild(const CSPtr& child) const;
  int64_t CountChildrenNotReady() const;
  // The actions of the first pass, or the end of that pass.
  void RunFirstPassActionsOrGoOn();
  void CountProcessedItems(const DaValue& superTree, CSlnConcreteItem* copy);
  void AddChildrenSync();
  bool AddConcreteItems();
};

// Another class key for the children node; it behaves the same.
class CSlnDoTrivialChildrenSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoTrivialChildrenSync, CSlnDoChildrenSync)
};

// One job: its folders, its settings and its messages, the commands it takes
// and the counts of its item controllers' conditions, from which the run
// decides what to do next.
class CSlnDoAssocSync : public CSlnDoChildrenSync, public ITreeCharacteristicsJob {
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
  CTTPtr<CSlnDoItemSync> GetOwnerItem() override { return CTTPtr<CSlnDoItemSync>(); }
  CTTPtr<CSlnDoAssocSync> GetAssocSync() override { return CTTPtr<CSlnDoAssocSync>(this); }
  // The job keeps the messages of its nodes, in the order they came; each
  // learns its job.
  void AddUserMessage(const CSPtr& message, int32_t flags) override;
  int32_t GetStatusAttribute(int32_t index) override;
  void SetStatusAttribute(int32_t index, int32_t value) override;
  // The highest kind from 1 to 8 that is set: a job also reads as a folder
  // without a path (8), which the generic form, up to 7, would miss.
  int32_t GetAggregatedGeneralStatus() override { return m_nAggregatedStatus; }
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
  // A synchronisation asked for while a run still holds the folders' sessions
  // starts once they are closed; false when none is open, and the caller
  // starts it as usual.
  bool SynchroniseAgainWhenSessionsClose();
  // Whether a synchronisation waits for the sessions of this run to close.
  bool HasSynchronisationWaiting() const;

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

  // An item controller below the job changed its state or its target: its
  // conditions are counted anew and the stage handling runs.
  virtual void OnItemStateChanged(CSlnDoItemSync& item);
  // Hands the counters that changed since last time to the stage logic.
  void HandleStageChanges();
  const ConditionCounters& ItemConditionCounters() const { return m_ItemConditionCounters; }

  // The run of a job: its reactions to the counters, its session and joined
  // graph, the closing of its trees' sessions and its messages.
  // True when the change was handled, false to be told again later.
  virtual bool OnConditionCounterChanged(int index, uint64_t previous, uint64_t current);
  // 0: nothing to close, 1: cannot be closed now, 2: closing asynchronously.
  virtual int CloseTreeSessions(CFunc* runningTask);
  void CleanAssociationAfterStop();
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
  // True when the job's latest session was stopped by the job itself because
  // it could not be run (too few folders, no root item).
  bool LastSessionRefused() const { return m_bLastSessionRefused; }
  // True when items of the job's current or latest session failed.
  bool LastSessionLeftErrors() const;
  void CreateIgnoreSyncActionMessage();
  // From the position on, the next folder whose trees are all ready; null at the end.
  CSyncSuperTreeDoc* GetNextParticipatingSuperTree(Position& position);
  int64_t GetReadySuperTreeCount();
  CSyncTreeDoc* GetFirstTreeWithoutPath();
  CSyncSuperTreeDoc* GetSuperTreeByID(const CID& treeID);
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
  int32_t m_bDifferenceWarningChecked = 0;
  uint64_t m_nRunRecordSerial = 0;  // grows whenever the run record is zeroed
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
  // -> "PR_Def": DIRECTION_OMBRIX, or the super tree that leads (engine/decisions/).
  void MGetSyncDirection(DaValueList& in, DaValueList& out);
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
  bool m_bLastSessionRefused = false;
  bool m_bLastSessionLeftErrors = false;

  ConditionCounters m_ItemConditionCounters{};
  ConditionCounters m_HandledConditionCounters{};
  uint64_t m_nExpectedItemCount = 0;  // divisor of the analysis percentage; 0 until the run opens
  uint64_t m_nAnalysisPercent = 0;
  // Progress of the execution stage, in bytes; the finishing trees add theirs
  // at the weight of one tree.
  TreeJobProgress m_TreeProgress;
  uint64_t& m_nTotalBytes = m_TreeProgress.total;
  uint64_t& m_nDoneBytes = m_TreeProgress.done;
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

  // The progress a user sees and the share of a closing storage (engine/job/RunProgress.cpp).
  // The bytes left, split evenly over the trees whose storage applies its changes at close.
  uint64_t GetAverageRemainingPerTree();
  qv::job::RunProgress m_RunProgress;

 private:
  void StopCommand(DaValueList& out);
  void UpdateAnalysisPercent();
  void ResetRunRecord();
};
