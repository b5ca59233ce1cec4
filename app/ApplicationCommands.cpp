// What the menus' application items ask of the application: its profile
// window and its ending.
#include "app/AppMainWindow.h"
#include "app/ProfileServices.h"
#include "framework/threads/MessageLoop.h"
#include "ui/menus/ApplicationItems.h"

namespace {

class ApplicationCommands : public qv::IApplicationCommands {
 public:
  void ShowProfile() override { qv::ProfileServices().ShowProfile(); }
  void ExitApplication() override {
    CAppMWnd* window = CAppMWnd::Find();
    if (!window) {
      CMessageLoop::Instance().Queue().PostQuit(0);
      return;
    }
    const CSPtr kept(window);
    if (window->ConfirmExitDuringSync(true)) window->TryToExitApplication();
  }
};

ApplicationCommands g_applicationCommands;
[[maybe_unused]] const bool g_applicationCommandsInstalled =
    (qv::SetApplicationCommands(&g_applicationCommands), true);

}  // namespace
