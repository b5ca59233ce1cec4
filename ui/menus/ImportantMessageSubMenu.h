// The menu of a handling rule: one entry per choice of the job's rule for a
// message's error group or warning kind, the choice in force checked.
#pragma once

#include <concepts>

#include "framework/core/DaValue.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MessageCollectionItems.h"

// The important form of the append family: the entry of one choice of the
// rule, bound to the message's job.
template <std::derived_from<CMenuItemImportantItem> Item>
bool AppendMenuItemOfClass(CMenuItemPopup& popup, const CWPtr& message, const COptionNodePtr& rule,
                           const COptionNodePtr& choice) {
  const CTTPtr<Item> item = qv::menus::NewItem<Item>();
  item.Peek()->InitializeImportantItem(DaValue::Weak(message.Get()), rule, choice);
  popup.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(item.Peek()));
  return !HasPendingError();
}

// Fills the popup with the rule's choices, `Item` being
// CMenuItemErrorImportantItem for an error rule and
// CMenuItemWarnignImportantItem for a warning rule. False, with nothing
// appended, for a rule outside any option tree.
template <std::derived_from<CMenuItemImportantItem> Item>
bool CreateImportantMessageSubMenu(const CWPtr& message, const COptionNodePtr& rule,
                                   CMenuItemPopup& popup);
