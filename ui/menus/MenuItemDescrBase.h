// CMenuItemDescrBase: the base of every menu item. It describes one entry
// apart from any drawn menu: its caption, the command key it stands for, its
// check and default marks and its toolbar icon; executing it carries out its
// command. The class has a key but no creator: only its derived items are made.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

class CMenuItemDescrBase;
using MenuItemList = std::vector<CTTPtr<CMenuItemDescrBase>>;

class CMenuItemDescrBase : public CStdFunc {
  QV_DECLARE_CLASS(CMenuItemDescrBase, CStdFunc)
 public:
  // Clears the command key and the marks; concrete items set theirs after.
  void PostConstruct() override;

  // True, with `found` set, when this item or one below it carries the key;
  // the first in depth-first list order wins.
  virtual bool FindItemByCommand(const CID& key, CTTPtr<CMenuItemDescrBase>& found);
  // A new string object with the caption; `text` stays as it was without one.
  virtual void GetCaptionText(CSPtr& text);
  // The entries of a sub-menu; null for every item that is not one.
  virtual const MenuItemList* GetSubItems() { return nullptr; }
  virtual int IsVisible() { return 1; }
  virtual int IsEnabled() { return 1; }
  virtual int IsSeparator() { return 0; }
  virtual void ExecuteImpl() {}

  // The one rule of menus, toolbars and accelerator keys: the item runs only
  // when it has a command key and is visible and enabled.
  void ExecuteWhenAllowed();

  // The caption as text, empty without one; "&" marks its access key.
  std::string Caption();
  void SetCaption(std::string_view text);
  // The caption of a text key in the current language, the key's own text
  // when there is none.
  void SetCaptionKey(const CID& key);

  CSPtr m_WinDisplayNamePtr;  // a string object, or null
  // The command ID the menu that added the item last gave it.
  int32_t m_nAssignedMenuID = 0;
  CID m_UserCommandID = NullCID;
  int32_t m_nCheckedMenuItem = 0;
  int32_t m_nDefaultMenuItem = 0;
  // The item's toolbar icon; 0 for none. The next two identifiers are its
  // hot and its disabled icon.
  int32_t m_nToolbarIconID = 0;
};
