// The tray icon's menu in its least form: open the profile window, and end the
// application. The menu is built anew each time the tray is about to show it;
// its entries carry the popup command identifiers from 10000 on, which come
// back to the main window as WM_COMMAND.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "platform/DbusMenu.h"
#include "ui/MenuItemDescrBase.h"

class CMenuItemShowProfile : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowProfile, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Ends the application, asking first while a job runs.
class CMenuItemExitApplication : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemExitApplication, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CTrayMenu {
 public:
  static constexpr int32_t kFirstCommand = 10000;
  static constexpr int32_t kLastCommand = 10999;

  // The items of the tray menu, in order; the entries as the tray shows them.
  void Build();
  std::vector<qv::MenuEntry> Entries() const;
  // Runs the item of the command when it is visible and enabled; false when
  // no item has it.
  bool ExecuteMenuCommand(int32_t command);

 private:
  struct Item {
    CTTPtr<CMenuItemDescrBase> item;
    CID caption;
  };
  std::vector<Item> m_Items;
};
