/*
 * Puts one entry at a time at the end of a popup for the menu builders. The item enters the list
 * through AppendNewItem before its target, key and caption are set, so a false answer leaves it
 * there, and the caller must give up the menu.
 */
#include "ui/menus/MenuAppend.h"

#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "ui/menus/HtmlViewItem.h"
#include "ui/profile/ProfileHandle.h"

using qv::menus::AppendNewItem;

int AppendMenuSeparator(CMenuItemPopup& popup) {
  // Only an empty list is tested: two calls in a row give two separators. The constant 1 lets the
  // call stand in an && chain without ending it.
  if (!popup.m_Items.empty()) AppendNewItem<CMenuItemSeparator>(popup);
  return 1;
}

bool AppendUserCommandMenuItem(CMenuItemPopup& popup, const CWPtr& target, const CID& command,
                               const CSPtr& caption) {
  auto& item = AppendNewItem<CUserCommandMenuItem>(popup);
  item.m_FuncWPtr = target;
  item.m_UserCommandID = command;
  item.m_WinDisplayNamePtr = caption;
  return !HasPendingError();
}

bool AppendUserCommandOneArgMenuItem(CMenuItemPopup& popup, const CWPtr& target,
                                     const CID& command, const CSPtr& caption,
                                     const DaValue& argument) {
  auto& item = AppendNewItem<CUserCommandOneArgMenuItem>(popup);
  item.m_FuncWPtr = target;
  item.m_UserCommandID = command;
  item.m_WinDisplayNamePtr = caption;
  item.m_ArgValue = argument;
  return !HasPendingError();
}

bool AppendSelectAssocMenuItem(CMenuItemPopup& popup, const CWPtr& target, const CSPtr& caption,
                               const DaValue& argument) {
  auto& item = AppendNewItem<CUserMenuItem1Descr>(popup);
  item.m_FuncWPtr = target;
  // This key is itself the message invoked on the target; the user command items send theirs as an
  // argument of M_SetUserCommand.
  item.m_UserCommandID = M_SelectAssoc;
  item.m_WinDisplayNamePtr = caption;
  item.m_ArgValue = argument;
  return !HasPendingError();
}

bool AppendHtmlViewMenuItem(CMenuItemPopup& popup, CDAHtmlView* view, int32_t command,
                            const CSPtr& caption) {
  auto& item = AppendNewItem<CMenuItemHtmlView>(popup);
  item.SetView(view);
  item.m_nHtmlCommandID = command;
  item.m_WinDisplayNamePtr = caption;
  // The number fills the first word and zero the second; a negative one is sign-extended, so -1
  // becomes a word of all one bits.
  item.m_UserCommandID = CID::FromWords(static_cast<uint64_t>(int64_t{command}), 0);
  return !HasPendingError();
}

CMenuItemDescrBase* GetLastMenuItem(CMenuItemPopup& popup) {
  // The pointer is borrowed; the popup keeps owning the item.
  return popup.m_Items.empty() ? nullptr : popup.m_Items.back().Peek();
}

namespace qv::menus {

CSPtr LocalisedCaption(const char* key) { return NewStringObject(GetLocText(CID(key))); }

}  // namespace qv::menus
