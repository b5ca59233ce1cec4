// CSlnConcreteItems: the copies of one item, one concrete item per folder of
// the item's job (the concrete tree itself for the job's root item), keyed by
// a weak reference to the folder's super tree document. It drives them
// together and stands at the lowest state they have settled in, or, while one
// of them works, at that one's state.
#pragma once

#include <vector>

#include "engine/solution/SlnBase.h"
#include "framework/core/DaValue.h"
#include "framework/core/FuncPtr.h"

class CSlnConcreteItem;
class CSyncSuperTreeDoc;

class CSlnConcreteItems : public CSlnBase {
  QV_DECLARE_CLASS(CSlnConcreteItems, CSlnBase)
 public:
  // One copy under its key, as a rule a weak reference to its folder.
  struct FolderCopy {
    DaValue folder;
    CSPtr copy;
  };

  // 768 reads every copy, 1792 finalises them.
  void SetTargetState(int32_t state) override;
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;
  // Then the list of copies goes.
  void DeactivateSolution() override;
  // The copies are kept in a list of their own, not in a map per item: the
  // map answered here is made for the asking, none before the list is.
  CSPtr GetChildSolutionsMap() override;
  CSPtr GetChildSolution(const DaValue& key) override;
  void SetChildSolution(const DaValue& key, const CSPtr& child) override;
  std::vector<DaValue> GetChildSolutionKeys() override;

  // In slot order.
  // The copies' changes during the pass make one recomputation at its end.
  virtual void SetTargetStateForAllItems(int32_t state);
  // Copies of folders that left the job go, those of new folders are made,
  // and each gets the target.
  virtual void SetTargetStateForAllItemsImpl(int32_t state);

  void CheckAndUpdateState();
  // The first copy that exists on a present device; null when none does.
  CSlnConcreteItem* GetFirstAvailableItem();

  // The copy in the folder, made (linked to its tree and activated) when
  // there is none yet; null, reported, when it cannot be made.
  CTTPtr<CSlnConcreteItem> GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder);
  CSlnConcreteItem* GetConcreteItem(CSyncSuperTreeDoc* folder);

  // The copies in the order of their keys (ValueOrder.h), which every walk
  // over them has taken. A walk that may add or remove copies walks a copy
  // of the list.
  const std::vector<FolderCopy>& Copies() const { return m_Copies; }
  // The list is made once the copies are asked for, and goes with them.
  bool HasCopyList() const { return m_bListed; }

  int32_t m_nDisableChildPostStateChangeNotify = 0;

 private:
  // The tree the copy in the folder belongs to: the parent item's copy's tree.
  CSPtr TreeOfParentCopy(CSyncSuperTreeDoc* folder);
  std::vector<FolderCopy>::iterator Find(const DaValue& key);

  std::vector<FolderCopy> m_Copies;
  bool m_bListed = false;
};

// The copy a list entry holds, while it lives; null for anything else.
CSlnConcreteItem* CopyOf(const CSlnConcreteItems::FolderCopy& entry);
