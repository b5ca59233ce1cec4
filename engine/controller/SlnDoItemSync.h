// The item controller: one item path of a job in all of the job's folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoChildrenSync.h"
#include "engine/decisions/DecidedItem.h"
#include "framework/containers/UnivMap.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnConcreteItem;
class CSyncItemBaseCharacteristics;
class CSyncSuperTreeDoc;

// The item controller: one item path of a job in all of the job's folders at
// once. It reads the item in every tree, has its winner decided, waits for its
// folder and its children through the two synchronisation passes, and brings
// its copies to their final state.
class CSlnDoItemSync : public CSlnBase, public qv::DecidedItem {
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

  // What its copies, decisions and operations ask of the item
  // (engine/decisions/DecidedItem.h and the interfaces it extends).
  CSlnBase& Node() override { return *this; }
  bool IsRootItem() const override;
  CIPtr<qv::IItemJob> GetAssocSync() const override;
  const CID& ItemKey() const override { return m_ItemKey; }
  CSlnConcreteItems* Copies() const override;
  CIPtr<qv::ICopiedItem> CopiedParent() const override {
    return CIPtr<qv::ICopiedItem>(GetParentItem());
  }
  CSlnBase* ChildrenNode() const override { return m_SlnDoChildrenSyncPtr.Peek(); }
  void AddChildrenSync() override;
  // The job as its item controllers see it, while it lives.
  CIPtr<qv::IControllerJob> ControllerJob() const;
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

  // The item's copies by super tree; null before it has a list of them.
  const std::vector<CSlnConcreteItems::FolderCopy>* GetConcreteItemsList() const;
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

  bool IsAlwaysExcludedItem(const std::string& name) override;
  bool GetHumanRedableItemName(std::string& name) override;
  // The path from the job's root, beginning with the separator.
  bool GetHumanRedableItemNameFromRoot(std::string& text);
  // The same through the path under which the storage keeps the item.
  bool GetRealHumanRedableItemNameFromRoot(std::string& text);
  bool CreateRealPath(qv::ComPtr<qv::ISyncPathAttribute>& path, bool withParent);
  // The item's path in the super tree, in the storage's readable form.
  bool CreateFullPathBySuperTree(CSyncSuperTreeDoc* superTree, std::string& text);
  // The path from the root; empty when it cannot be had.
  std::string CreateFullPathBySuperTree();

  void LinkMessageToItem(CFunc* message) override;
  void MarkItemMessageError() override;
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
  // -> "PR_Def": the item's path below the job's folders ("/notes/c.txt"),
  // which names it where a name alone may not; nothing without one.
  void MToPathFromRoot(DaValueList& in, DaValueList& out);

  CID m_ItemKey = NullCID;     // the item's key in its folder; null for the job's root item
  CWPtr m_SlnDoAssocSyncWPtr;  // the item's job
  CTTPtr<CSlnDoChildrenSync> m_SlnDoChildrenSyncPtr;  // child solution
  CTTPtr<CSlnConcreteItems> m_SlnConcreteItemsPtr;    // child solution: its copy in each tree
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

 private:
  bool IsConcreteItemsChild(const CSPtr& child) const;
  int64_t CountChildrenNotReady() const;
  // The actions of the first pass, or the end of that pass.
  void RunFirstPassActionsOrGoOn();
  void CountProcessedItems(const DaValue& superTree, CSlnConcreteItem* copy);
  bool AddConcreteItems();

  // Children still in their first pass; -1 until they are counted.
  int64_t m_nChildrenNotReady = 0;
};
