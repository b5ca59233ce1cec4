/*
 * Sets up the root of the tree before applying the option records, and hangs the one option below
 * m_Options in a separate step.
 */
#include "settings/model/TreeSettings.h"

#include "settings/model/TreeOptionTable.h"

std::span<const COptionRecord> CTreeSettings::OptionRecords() const {
  return qv::TreeOptionRecords();
}

void CTreeSettings::CreateRootOption() {
  SetUpRoot(qv::kInternalTypeTreeRoot, "Tree", NullCID);
  ApplyOptionRecords();
}

void CTreeSettings::InitializeOptions() { m_Options->AddChildNode(AlwaysWinner.GetSafeFuncPtr()); }
