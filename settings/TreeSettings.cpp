/*
 * Returns the shared option table as this class's records, sets up the root before applying
 * records, and adds AlwaysWinner's function under m_Options.
 */
#include "settings/TreeSettings.h"

#include "settings/TreeOptionTable.h"

std::span<const COptionRecord> CTreeSettings::OptionRecords() const {
  return qv::TreeOptionRecords();
}

void CTreeSettings::CreateRootOption() {
  SetUpRoot(qv::kInternalTypeTreeRoot, "Tree", NullCID);
  ApplyOptionRecords();
}

void CTreeSettings::InitializeOptions() { m_Options->AddChildNode(AlwaysWinner.GetSafeFuncPtr()); }
