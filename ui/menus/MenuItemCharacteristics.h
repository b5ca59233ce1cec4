// CMenuItemCharacteristics: the application-wide table of the menu item
// classes, the global object "C_CMenuItemCharacteristics": one row per class
// with its accelerator word (the low 16 bits the virtual-key code, then the
// Shift, Ctrl and Alt bits of the key message; 0 for none).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/StdFunc.h"

class CMenuItemCharacteristics : public CStdFunc {
  QV_DECLARE_CLASS(CMenuItemCharacteristics, CStdFunc)
 public:
  struct Row {
    CID itemClass;
    uint32_t accelerator = 0;
  };

  // Fills the table with the rows of the item classes.
  void PostConstruct() override;
  void AddRow(const CID& itemClass, uint32_t accelerator);
  // The row of the class; null when it has none.
  const Row* FindByClassKey(const CID& itemClass) const;
  // The item class of the word; the null key when none has it.
  CID FindByAccelerator(uint32_t accelerator) const;
  // Every word that has a class, in table order.
  std::vector<uint32_t> AcceleratorWords() const;

  // The application's table, made when it has none yet; null when it cannot be made.
  static const CMenuItemCharacteristics* Shared();

 private:
  std::vector<Row> m_Rows;
};

// What the message loop runs for an accelerator code: the item of its class,
// when it is allowed to run; nothing for a code no class has.
std::function<void()> FindAcceleratorItem(uint32_t code);

// The text of a key in accelerator texts; null for a key without a name.
const char* GetAcceleratorKeyName(uint16_t code);
