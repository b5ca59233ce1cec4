// The folder actions of an item: CSlnCreateCollection makes the folder in
// the item's tree, taking its properties from the winner's storage;
// CSlnDeleteItem deletes a file (through the tree's policy for deleted
// items, which may keep it as a version) or a folder. Each counts 204800
// bytes in the job's progress.
#pragma once

#include <cstdint>
#include <string>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/UnarySyncItemOperation.h"

class CSlnCreateCollection : public CSlnUnarySyncItemOperation {
  QV_DECLARE_CLASS(CSlnCreateCollection, CSlnUnarySyncItemOperation)
 public:
  // `item` stands for the folder to make, `otherItem` for the same item in
  // the winning tree. False, reported, at the first step that fails.
  bool Initialize(CSlnConcreteItem* item, CSlnConcreteItem* otherItem);

  void DeactivateSolution() override;
  void StartDoingImpl() override;
  std::string GetStatusText() override;
  uint64_t GetProgressSize() override;
  void OnAfterThreadTaskFinishedImpl() override;
  bool GetActionDoneLogMessage(std::string& text) override;
  std::string GetErrorDescription() override;

  CTTPtr<CSlnConcreteItem> m_spConcreteItem;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spSourcePhysicalSystem;
};

class CSlnDeleteItem : public CSlnUnarySyncItemOperation {
  QV_DECLARE_CLASS(CSlnDeleteItem, CSlnUnarySyncItemOperation)
 public:
  // False, reported, at the first step that fails.
  bool Initialize(CSlnConcreteItem* item);

  void StartDoingImpl() override;
  std::string GetStatusText() override;
  uint64_t GetProgressSize() override;
  // The deleted data: a file's size, or the sizes of the files directly in a
  // folder; worked out once.
  int32_t GetDataSize(uint64_t& size) override;
  void OnAfterThreadTaskFinishedImpl() override;
  bool GetActionDoneLogMessage(std::string& text) override;
  std::string GetErrorDescription() override;

  CTTPtr<CSlnConcreteItem> m_spConcreteItem;
  int64_t m_nDataSize = -1;
};
