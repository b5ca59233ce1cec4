// CSlnConcreteItems: the copies of one item, one concrete item per folder of
// the item's job (the concrete tree itself for the job's root item), keyed by
// a weak reference to the folder's super tree document. It drives them
// together and rests in the lowest state any of them has reached.
#pragma once

#include "engine/SlnWChildMap.h"
#include "framework/core/FuncPtr.h"

class CSlnConcreteItem;
class CSyncSuperTreeDoc;

class CSlnConcreteItems : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnConcreteItems, CSlnWChildMap)
 public:
  // 768 prepares every copy, 1792 finishes them; a copy the job's folders
  // call for is made first.
  void SetTargetState(int32_t state) override;
  void OnChildPostStateChange(const CSPtr& child, int32_t previousState) override;

  // The copy in the folder, made (linked to its tree and activated) when
  // there is none yet; null, reported, when it cannot be made.
  CTTPtr<CSlnConcreteItem> GetOrCreateConcreteItem(CSyncSuperTreeDoc* folder);
  CSlnConcreteItem* GetConcreteItem(CSyncSuperTreeDoc* folder);
  // The first copy that exists on a present device; null when none does.
  CSlnConcreteItem* GetFirstAvailableItem();
  // The first copy that has a current state; null when none has.
  CSlnConcreteItem* GetFirstItemWithCharacteristics();

 private:
  // The tree the copy in the folder belongs to: the parent item's copy's tree.
  CSPtr TreeOfParentCopy(CSyncSuperTreeDoc* folder);
  template <typename Test>
  CSlnConcreteItem* FindFirst(Test&& test);
  void FollowItemStates();
};
