// The children node of a folder item, which holds the item controllers of
// the folder's children; the job is itself the children node above its root item.
#pragma once

#include <cstdint>

#include "engine/solution/SlnWChildMap.h"

class CSlnConcreteItem;
class CSlnDoItemSync;

namespace qv {
class IControllerJob;
}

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
  virtual CIPtr<qv::IControllerJob> ControllerJob();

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

// Another class key for the children node; it behaves the same.
class CSlnDoTrivialChildrenSync : public CSlnDoChildrenSync {
  QV_DECLARE_CLASS(CSlnDoTrivialChildrenSync, CSlnDoChildrenSync)
};
