// CSlnReadItemInfo: lists what a folder of a tree's storage holds. Its owner
// (a tree for its root, a concrete item for itself) sets the storage, the
// path and whether a missing folder is an error, then raises the target; it
// reads the listing when told that the operation finished.
#pragma once

#include <cstdint>

#include "attributes/SyncCollections.h"
#include "engine/concrete/UnarySyncItemOperation.h"

class CSlnReadItemInfo : public CSlnUnarySyncItemOperation {
  QV_DECLARE_CLASS(CSlnReadItemInfo, CSlnUnarySyncItemOperation)
 public:
  void PostConstruct() override;
  // Then the listing goes.
  void DeactivateSolution() override;
  void StartDoingImpl() override;
  void OnAfterThreadTaskFinishedImpl() override;
  std::string GetErrorDescription() override;

  // Each entry an ISyncItemCharacteristics, in the storage's order; empty
  // before the first listing ends, and partial after a failed one.
  qv::ISyncCollection* Children() const { return m_spItemsList.Get(); }
  // False once a listing found the folder missing and that was no error.
  bool ItemFound() const { return m_bItemFound; }

  int32_t m_bMissingIsNoError = 0;
  qv::ComPtr<qv::ISyncObjectList> m_spItemsList;

 private:
  bool m_bItemFound = false;
};
