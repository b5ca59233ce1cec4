// CSlnConcreteItems: the copies of one item, one concrete item per folder of
// the item's job (the concrete tree itself for the job's root item), keyed by
// a weak reference to the folder's super tree document. It drives them
// together and stands at the lowest state they have settled in, or, while one
// of them works, at that one's state.
#pragma once

#include "engine/solution/SlnWChildMap.h"
#include "framework/core/FuncPtr.h"

class CSlnConcreteItem;
class CSyncSuperTreeDoc;
class CUnivMap;

class CSlnConcreteItems : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnConcreteItems, CSlnWChildMap)
 public:
  // 768 reads every copy, 1792 finalises them.
  void SetTargetState(int32_t state) override;
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;

  // In slot order.
  // The copies' changes during the pass make one recomputation at its end.
  virtual void SetTargetStateForAllItems(int32_t state);
  // Copies of folders that left the job go, those of new folders are made,
  // and each gets the target.
  virtual void SetTargetStateForAllItemsImpl(int32_t state);

  void CheckAndUpdateState();
  // The copies available for comparison: the children map itself when all
  // are, else a new map of the available ones. Always 1.
  int GetAvailableConcreteItems(CTTPtr<CUnivMap>& available);
  // The first copy that exists on a present device; null when none does.
  CSlnConcreteItem* GetFirstAvailableItem();

  // The copy in the folder, made (linked to its tree and activated) when
  // there is none yet; null, reported, when it cannot be made.
  CTTPtr<CSlnConcreteItem> GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder);
  CSlnConcreteItem* GetConcreteItem(CSyncSuperTreeDoc* folder);

  int32_t m_nDisableChildPostStateChangeNotify = 0;

 private:
  // The tree the copy in the folder belongs to: the parent item's copy's tree.
  CSPtr TreeOfParentCopy(CSyncSuperTreeDoc* folder);
};
