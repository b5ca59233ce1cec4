// The property tables of the location wizards: each wizard class declares one
// static table of the properties a page shows, chained to its base class's.
// A property without a getter (setter) reads (writes) the member of its key on
// the location's device leg.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/core/DaValue.h"

class CPathWizardBase;

// Handlers are members of the wizard class that declares the entry, stored as
// members of the base: static_cast<...>(&CPathFTPWizard::GetURL).
using WizardGetter = DaValue (CPathWizardBase::*)();
using WizardSetter = void (CPathWizardBase::*)(const DaValue& value);
using WizardPredicate = bool (CPathWizardBase::*)();
using WizardStateDescription = DaValue (CPathWizardBase::*)(const DaValue& state);

// How the page shows a property.
namespace qv::wizard_ui {
inline constexpr int32_t kCheckBox = 0;
inline constexpr int32_t kText = 1;
inline constexpr int32_t kChoice = 2;
inline constexpr int32_t kPassword = 3;
inline constexpr int32_t kTextWithHelper = 4;
inline constexpr int32_t kHelperLink = 5;
}  // namespace qv::wizard_ui

struct CWizardPropertyEntry {
  CID key = NullCID;  // the null key ends a table
  int32_t position = 0;  // 0: after the table's previous entry
  CID captionKey = NullCID;
  CID descriptionKey = NullCID;
  int32_t uiType = qv::wizard_ui::kText;
  const char* inputRegExp = nullptr;
  WizardGetter get = nullptr;
  WizardSetter set = nullptr;
  WizardPredicate isVisible = nullptr;
  WizardGetter availableStates = nullptr;
  WizardStateDescription stateDescription = nullptr;
  WizardGetter helper = nullptr;
};

struct CWizardPropertyTable {
  // The base class's table; none only for the empty table that ends every
  // chain, which is never searched.
  const CWizardPropertyTable& (*base)() = nullptr;
  const CWizardPropertyEntry* entries = nullptr;
  int32_t positionBase = 0;  // 0: the table's place in the chain times 1000
  // The class's ids in display order, shared by its wizards and built once.
  mutable std::vector<CID> order{};
  mutable std::once_flag ordered{};
};
