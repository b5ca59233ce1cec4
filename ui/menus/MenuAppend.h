// The operations with which builders add entries to a popup. Each creates its
// item, post-constructs it, gives it its context and appends it at the end;
// the ones that answer do so with false when an error is pending afterwards,
// and builders stop at the first false.
#pragma once

#include <concepts>

#include "framework/core/CID.h"
#include "framework/core/DaValue.h"
#include "framework/errors/ErrorReporting.h"
#include "ui/menus/MenuItemBases.h"

class CDAHtmlView;

// A separator, unless the list is empty: no menu starts with one.
int AppendMenuSeparator(CMenuItemPopup& popup);
bool AppendUserCommandMenuItem(CMenuItemPopup& popup, const CWPtr& target, const CID& command,
                               const CSPtr& caption);
bool AppendUserCommandOneArgMenuItem(CMenuItemPopup& popup, const CWPtr& target,
                                     const CID& command, const CSPtr& caption,
                                     const DaValue& argument);
// Choosing it invokes "M_SelectAssoc" on the target with "PR_Def" = argument.
bool AppendSelectAssocMenuItem(CMenuItemPopup& popup, const CWPtr& target, const CSPtr& caption,
                               const DaValue& argument);
// An editing command of the view's page; its command key is the number.
bool AppendHtmlViewMenuItem(CMenuItemPopup& popup, CDAHtmlView* view, int32_t command,
                            const CSPtr& caption);
// The last entry, null for an empty list: builders mark it checked or default.
CMenuItemDescrBase* GetLastMenuItem(CMenuItemPopup& popup);

namespace qv::menus {

// A caption: the text of the language key in the current language.
CSPtr LocalisedCaption(const char* key);

// A new, post-constructed item of the class, not yet appended.
template <std::derived_from<CMenuItemDescrBase> Item>
CTTPtr<Item> NewItem() {
  CTTPtr<Item> item(new Item());
  item.Peek()->PostConstruct();
  return item;
}

template <std::derived_from<CMenuItemDescrBase> Item>
Item& AppendNewItem(CMenuItemPopup& popup) {
  const CTTPtr<Item> item = NewItem<Item>();
  popup.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(item.Peek()));
  return *item.Peek();
}

}  // namespace qv::menus

// The entries of the concrete command classes, one family over the class.
// The plain form: the item needs no context.
template <std::derived_from<CMenuItemDescrBase> Item>
bool AppendMenuItemOfClass(CMenuItemPopup& popup) {
  qv::menus::AppendNewItem<Item>(popup);
  return !HasPendingError();
}

// The bound form: the context goes to the item's Initialize, and an item
// that refuses it is dropped.
template <std::derived_from<CMenuItemDescrBase> Item, typename... Context>
  requires requires(Item& item, Context&&... context) { item.Initialize(context...); }
bool AppendMenuItemOfClass(CMenuItemPopup& popup, Context&&... context) {
  const CTTPtr<Item> item = qv::menus::NewItem<Item>();
  if (!item.Peek()->Initialize(context...)) return false;
  popup.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(item.Peek()));
  return !HasPendingError();
}
