// The base item classes the concrete commands build on: items that send a
// command key to a target object, items with a fixed enabled state, the
// separator and the popup, which owns an ordered list of items and is the
// root of every built menu.
#pragma once

#include "framework/core/DaValue.h"
#include "ui/menus/MenuItemDescrBase.h"

// Invokes the method named by its command key on the target, with "PR_Def"
// = the argument.
class CUserMenuItem1Descr : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CUserMenuItem1Descr, CMenuItemDescrBase)
 public:
  void ExecuteImpl() override;

  CWPtr m_FuncWPtr;
  DaValue m_ArgValue;
};

// Sends its command key to the target ("M_SetUserCommand") and is enabled
// exactly when the target answers 1 to "M_GetUserCommandStatus".
class CUserCommandMenuItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CUserCommandMenuItem, CMenuItemDescrBase)
 public:
  int IsEnabled() override;
  void ExecuteImpl() override;

  CWPtr m_FuncWPtr;
};

// The same with "PR_Value" = the argument.
class CUserCommandOneArgMenuItem : public CUserCommandMenuItem {
  QV_DECLARE_CLASS(CUserCommandOneArgMenuItem, CUserCommandMenuItem)
 public:
  void ExecuteImpl() override;

  DaValue m_ArgValue;
};

// Enabled as its builder says, disabled until then.
class CUserCommandMenuItemOneArgStaticEnable : public CUserCommandOneArgMenuItem {
  QV_DECLARE_CLASS(CUserCommandMenuItemOneArgStaticEnable, CUserCommandOneArgMenuItem)
 public:
  void PostConstruct() override;
  int IsEnabled() override { return m_nEnabledMenuItem; }

  int32_t m_nEnabledMenuItem = 0;
};

// Enabled as its builder says, enabled until then.
class CMenuItemStaticEnableState : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemStaticEnableState, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override { return m_nEnabledMenuItem; }

  int32_t m_nEnabledMenuItem = 1;
};

class CMenuItemSeparator : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemSeparator, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsSeparator() override { return 1; }
};

// A list of items in display order; as an item itself, a sub-menu with a
// caption, even with an empty list.
class CMenuItemPopup : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemPopup, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  // The popup itself first, then its items depth first.
  bool FindItemByCommand(const CID& key, CTTPtr<CMenuItemDescrBase>& found) override;
  const MenuItemList* GetSubItems() override { return &m_Items; }
  int IsEnabled() override { return m_nEnabledMenuItem; }

  MenuItemList m_Items;
  int32_t m_nEnabledMenuItem = 1;
};
