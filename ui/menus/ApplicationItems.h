// The items that show and close the profile window and end the application. What they
// need of the application (its profile window and its ending) is installed
// by the application.
#pragma once

#include "ui/menus/MenuItemDescrBase.h"

namespace qv {

class IApplicationCommands {
 public:
  virtual ~IApplicationCommands() = default;
  // Opens the profile window or brings it to the top.
  virtual void ShowProfile() = 0;
  // Ends the application, asking first while a job runs.
  virtual void ExitApplication() = 0;
};

// Null removes them: the items then do nothing. Answers the ones before.
IApplicationCommands* SetApplicationCommands(IApplicationCommands* commands);

}  // namespace qv

class CMenuItemShowProfile : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowProfile, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Closes the profile window; the application goes on in the tray.
class CMenuItemCloseToSystemTray : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemCloseToSystemTray, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemExitApplication : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemExitApplication, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};
