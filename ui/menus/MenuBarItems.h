// The least forms of the menu bar's items for the profile window's toolbar.
#pragma once

#include <functional>

#include "settings/options/IntOptionNode.h"
#include "ui/menus/MenuItemDescrBase.h"

// One choice of the profile window's toolbar ("ShowToolBarInProfile"):
// hidden, small or large icons; checked while the option holds it.
class CMenuItemShowToolbar : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowToolbar, CMenuItemDescrBase)
 public:
  // The choices as the View menu offers them.
  static constexpr int32_t kHidden = 0;
  static constexpr int32_t kSmallIcons = 1;
  static constexpr int32_t kLargeIcons = 2;

  void PostConstruct() override;
  void ExecuteImpl() override;
  // The choice and its caption; always 1.
  int Initialize(int32_t mode, const CID& caption);
  // False (reported) without application settings.
  static bool GetVisibleToolbarOption(CTTPtr<CIntOptionNode>& option);

  int32_t m_nToolbarMode = kHidden;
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
