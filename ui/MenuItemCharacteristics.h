// CMenuItemCharacteristics: the application-wide table of the menu item
// classes, the global object "C_CMenuItemCharacteristics". It finds the item
// class of an accelerator code (low 8 bits the virtual-key code, then the
// Shift, Ctrl and Alt bits of the key message).
#pragma once

#include <cstdint>
#include <unordered_map>

#include "framework/core/StdFunc.h"

class CMenuItemCharacteristics : public CStdFunc {
  QV_DECLARE_CLASS(CMenuItemCharacteristics, CStdFunc)
 public:
  void AddAccelerator(uint32_t acceleratorCode, const CID& itemClass);
  // The item class of the code; the null key when it has none.
  CID FindByAccelerator(uint32_t acceleratorCode) const;

 private:
  std::unordered_map<uint32_t, CID> m_Accelerators;
};
