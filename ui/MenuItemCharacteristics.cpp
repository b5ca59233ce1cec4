/*
 * Keeps one menu item class per accelerator code, the last one added, and looks it up by exact
 * code.
 */
#include "ui/MenuItemCharacteristics.h"

QV_REGISTER_CLASS(CMenuItemCharacteristics)

void CMenuItemCharacteristics::AddAccelerator(uint32_t acceleratorCode, const CID& itemClass) {
  m_Accelerators[acceleratorCode] = itemClass;
}

CID CMenuItemCharacteristics::FindByAccelerator(uint32_t acceleratorCode) const {
  const auto found = m_Accelerators.find(acceleratorCode);
  return found == m_Accelerators.end() ? NullCID : found->second;
}
