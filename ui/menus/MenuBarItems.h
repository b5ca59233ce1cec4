// The least forms of the menu bar's items for the profile window's toolbar.
#pragma once

#include <functional>

#include "ui/menus/MenuItemDescrBase.h"

// Shows or hides the profile window's toolbar ("ShowToolBarInProfile").
class CMenuItemShowToolbar : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowToolbar, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Opens the toolbar's customise dialog while the toolbar shows. The
// profile frame, which owns the toolbar, installs the opening.
void InstallToolbarCustomiser(std::function<void()> customise);

class CMenuItemCustomizeToolbar : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemCustomizeToolbar, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};
