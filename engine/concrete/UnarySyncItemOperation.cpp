/*
 * Ties an operation to one item's storage and path, which TakeStorageOfItem fetches from a
 * concrete item. The message texts are built from these two, so it has to succeed before they are
 * asked for.
 */
#include "engine/concrete/UnarySyncItemOperation.h"

#include "engine/concrete/ItemOperationConventions.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocText.h"
#include "storage/StorageKinds.h"

void CSlnUnarySyncItemOperation::DeactivateSolution() {
  CSlnPhysicalLevelOperation::DeactivateSolution();
  m_spPathAttribute.Reset();
}

std::string CSlnUnarySyncItemOperation::GetSyncItemDefinition() {
  std::string text;
  if (!qv::GetHumanReadablePathText(m_spPhysicalSystem.Get(), m_spPathAttribute.Get(), text)) {
    QV_GENERAL_ERROR("CSlnUnarySyncItemOperation::GetSyncItemDefinition");
    return {};
  }
  return text;
}

bool CSlnUnarySyncItemOperation::TakeStorageOfItem(CSlnConcreteItem* item, const char* place) {
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  if (!item || !item->GetPhysicalSystem(storage) || !storage) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  SetPhysicalSystem(storage);
  // The storage is already set when this step fails, so a storage being there does not show that
  // the whole call succeeded; only the return value does.
  if (!item->GetItemLocation(m_spPathAttribute) || !m_spPathAttribute) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  m_bCountProgressOnSkip = qv::AcceptanceChangesPolicyOf(storage.Get());
  return true;
}

std::string CSlnUnarySyncItemOperation::ItemText(const CID& plain, const CID& mark) {
  return GetLocText1(qv::ItemTextKey(m_spPhysicalSystem.Get(), plain, mark),
                     GetSyncItemDefinition());
}
