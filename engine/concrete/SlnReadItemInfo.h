// CSlnReadItemInfo: the read of one item of a tree. Its task lists the item
// on the storage on a worker of the job; back on the user-interface thread it
// offers the children as the storage listed them, whether the item was there,
// and whether the read succeeded (0 once the error rules skipped it), and
// tells the concrete item that asked through "M_OnConcreteItemInfoDone".
#pragma once

#include <cstdint>

#include "engine/SlnOperations.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/values/SyncCollections.h"

class CSlnReadItemInfo : public CSlnPhysicalLevelOperation {
  QV_DECLARE_CLASS(CSlnReadItemInfo, CSlnPhysicalLevelOperation)
 public:
  // Then the location and what the read found go.
  void DeactivateSolution() override;
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  std::string GetErrorDescription() override;
  std::string GetSyncItemDefinition() override;

  // The listed children, each an ISyncItemCharacteristics; null for an item
  // without children and before the read.
  qv::ISyncCollection* Children() const { return m_spChildren.Get(); }
  bool ItemFound() const { return m_bItemFound; }

  qv::ComPtr<qv::ISyncPathAttribute> m_spItemLocation;
  int32_t m_bMissingIsNoError = 0;  // a missing item is no error, only not found

 private:
  qv::ComPtr<qv::ISyncObjectList> m_spChildren;
  bool m_bItemFound = false;
};
