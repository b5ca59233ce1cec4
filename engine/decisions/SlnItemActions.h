// CSlnItemActions: the plan of one item. For every folder (super tree) of the
// job whose copy of the item must change it holds one operation that brings
// the copy to the item's final winner, keeps the job's action statistics and
// byte total in step with the plan, and runs the operations strictly one
// after the other when the item is synchronised. User-interface thread only.
#pragma once

#include "engine/solution/SlnWChildMap.h"

class CSlnConcreteItem;
class CSlnSystemOperation;
class CSyncSuperTreeDoc;

namespace qv {
class DecidedItem;
class IItemJob;
}  // namespace qv

class CSlnItemActions : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnItemActions, CSlnWChildMap)
 public:
  // Drops the whole plan and plans again from the owner's final winner.
  void RecalculateDoItemAction();
  void AddActionForTree(CSlnConcreteItem* copy, CSyncSuperTreeDoc* superTree);
  // A special storage state of an item that is not synchronised.
  void AddActionForSpecialStorageState(CSlnConcreteItem* tree, CSyncSuperTreeDoc* superTree);
  int Create_CreateAction(CSlnConcreteItem* copy, CSlnConcreteItem* winnerCopy,
                          CSyncSuperTreeDoc* superTree);
  int Create_DeleteAction(CSlnConcreteItem* copy, CSyncSuperTreeDoc* superTree);
  int Create_CopyAction(CSlnConcreteItem* copy, CSlnConcreteItem* winnerCopy,
                        CSyncSuperTreeDoc* superTree);
  int Create_SpecialStorageState(CSlnConcreteItem* copy, CSyncSuperTreeDoc* superTree);
  // Books the operation with the job and makes it the folder's action.
  int InitilalizeSolution(CSlnSystemOperation* operation, CSyncSuperTreeDoc* superTree);
  CIPtr<qv::IItemJob> GetAssocSync() const;

  // Takes the action's statistics and bytes back out of the job, unless it stops.
  void RemoveChildSolution(const DaValue& key) override;
  // 4096 runs the actions; the step goes on with every change of an action.
  void SetTargetState(int32_t state) override;
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;

  // The planned action for the folder; null when none.
  CSlnSystemOperation* ActionFor(CSyncSuperTreeDoc* superTree);
  // The first action in the plan's order; null when none.
  CSlnSystemOperation* FirstAction();
  // The first action that failed; null when none did.
  CSlnSystemOperation* FirstFailedAction();

  CWPtr m_OwnerItemWPtr;  // the item controller, not registered

 private:
  qv::DecidedItem* OwnerItem() const;
  int AddAction(const CID& classKey, const char* place, CSlnConcreteItem* copy,
                CSlnConcreteItem* winnerCopy, CSyncSuperTreeDoc* superTree);
  void RunNextAction();
  // Whether the action copies a file over the item's copy in the tree, a folder.
  bool ReplacesAFolder(CSlnSystemOperation& action, CSyncSuperTreeDoc* superTree);
  // A file replaces a folder only once the folder's contents were all
  // deleted by their own decisions; the copy's task then removes the
  // emptied folder, on the storage's own thread.
  bool WasFolderEmptied(CSyncSuperTreeDoc* superTree);
  // A copy or folder creation below a parent that is a file in the tree
  // (it kept its file against a folder) cannot be made.
  bool IsParentAFileIn(CSlnSystemOperation& action, CSyncSuperTreeDoc* superTree);
  // Takes the action back; the item fails with the reason.
  void RefuseAction(const DaValue& key, const CID& reasonKey);

  // An action taken out reports its deactivation; that is no step of the run.
  int m_nRemoving = 0;
};
