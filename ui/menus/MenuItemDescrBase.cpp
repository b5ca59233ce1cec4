/*
 * Supplies the default behaviour of menu items: clearing their state, matching a command key,
 * handling captions and deciding whether they run. Caption reads through the virtual
 * GetCaptionText, so an item that overrides that method changes both.
 */
#include "ui/menus/MenuItemDescrBase.h"

#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"

void CMenuItemDescrBase::PostConstruct() {
  CStdFunc::PostConstruct();
  m_UserCommandID = NullCID;
  m_nCheckedMenuItem = 0;
  m_nDefaultMenuItem = 0;
  m_nToolbarIconID = 0;
}

bool CMenuItemDescrBase::FindItemByCommand(const CID& key, CTTPtr<CMenuItemDescrBase>& found) {
  // A null key matches an item that has no command key.
  if (!(m_UserCommandID == key)) return false;
  found = CTTPtr<CMenuItemDescrBase>(this);
  return true;
}

void CMenuItemDescrBase::GetCaptionText(CSPtr& text) {
  std::string caption;
  if (GetStringObjectText(DaValue(m_WinDisplayNamePtr), caption)) text = NewStringObject(caption);
}

void CMenuItemDescrBase::ExecuteWhenAllowed() {
  // The tests stop at the first failure, so IsEnabled is not asked for a hidden item.
  if (!m_UserCommandID.IsNull() && IsVisible() && IsEnabled()) ExecuteImpl();
}

std::string CMenuItemDescrBase::Caption() {
  CSPtr text;
  GetCaptionText(text);
  std::string caption;
  GetStringObjectText(DaValue(text), caption);
  return caption;
}

void CMenuItemDescrBase::SetCaption(std::string_view text) {
  m_WinDisplayNamePtr = NewStringObject(text);
}

void CMenuItemDescrBase::SetCaptionKey(const CID& key) { SetCaption(GetLocText(key)); }
