#include "app/AppMainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/DisplayServices.h"
#include "app/HookManager.h"
#include "app/MainApp.h"
#include "app/MainWindowMessages.h"
#include "app/RunReport.h"
#include "app/SystemEvents.h"
#include "app/TrayIcon.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/services/ApplicationConstantDefinition.h"
#include "framework/threads/MessageLoop.h"
#include "net/OAuthServerHelper.h"
#include "platform/PageEntry.h"
#include "platform/GtkDisplay.h"
#include "ui/FolderBrowser.h"
#include "ui/PageFolderPicker.h"
#include "ui/profile/ProfileFrame.h"

QV_REGISTER_CLASS(CAppMWnd)
QV_REGISTER_METHOD(CAppMWnd, OnWin32ObjectSignaled)

namespace {

class MainWindowTarget final : public qv::IMainWindowTarget {
 public:
  void Post(uint32_t id, uint64_t wParam, uint64_t lParam) override {
    CMessageLoop::Instance().Queue().Post(id, wParam, lParam);
  }
  std::optional<int64_t> Send(uint32_t id, uint64_t wParam, uint64_t lParam) override {
    CAppMWnd* window = CAppMWnd::Find();
    if (!window) return std::nullopt;
    const CSPtr kept(window);
    return window->WindowProc(id, wParam, lParam);
  }
};

MainWindowTarget g_target;

// Closing the profile page ends the application the way the Exit command
// does: while a job runs the user is asked first, and the run goes on
// unless the answer is yes.
void ExitWithProfileWindow() {
  CAppMWnd* window = CAppMWnd::Find();
  if (!window) {
    CMessageLoop::Instance().Queue().PostQuit(0);
    return;
  }
  if (window->ConfirmExitDuringSync(true)) window->TryToExitApplication();
}

}  // namespace

CAppMWnd* CAppMWnd::Find() { return FindGlobalObject<CAppMWnd>(); }

CAppMWnd* ObtainMainWindow() { return ObtainGlobalObject<CAppMWnd>(); }

void CAppMWnd::UnregisterObjectID() {
  Detach();
  CAllProfileWnds::SetTrayInitialisation(nullptr);
  if (m_pSignals) UnregisterWin32Object(*m_pSignals);
  m_pSignals.reset();
  if (m_pPageWindows && qv::InstalledPageWindowHost() == m_pPageWindows.get()) {
    // The windows end before the page host they live on.
    if (auto* windows = dynamic_cast<CAllProfileWnds*>(m_spProfileWnds.Get()))
      windows->ForgetAllWindows();
    qv::InstallProfileWindowExit(nullptr);
    qv::SetPageAnnouncementOutput(nullptr);
    qv::InstallPageWindowHost(nullptr);
    qv::InstallFolderDialog(nullptr);
  }
  m_pPageErrorBox.reset();
  m_pPageWindows.reset();
  ReleaseFuncCallback(m_spExitTimerCallback);
  m_spFolderNotificator.Release();
  m_spProfileWnds.Release();
  m_spHookManager.Release();
  CStdFunc::UnregisterObjectID();
}

void CAppMWnd::Attach() {
  qv::SetMainWindowTarget(&g_target);
  CMessageLoop::Instance().SetMessageHandler([](const qv::Message& message) {
    if (CAppMWnd* window = CAppMWnd::Find()) {
      const CSPtr kept(window);
      window->WindowProc(message.id, message.wParam, message.lParam);
    }
  });
  CMainApp::Instance().SingleInstance().SetCommandLineHandler(
      [](const std::string& line, bool ownLine) {
        if (CAppMWnd* window = CAppMWnd::Find()) window->CommandLineMessage(line, ownLine);
      });
  m_bAttached = true;
}

void CAppMWnd::Detach() {
  if (!m_bAttached) return;
  m_bAttached = false;
  qv::SetMainWindowTarget(nullptr);
  // The loop's handler stays: it may be the caller (a posted end of the
  // session), and without a window it does nothing.
  CMainApp::Instance().SingleInstance().SetCommandLineHandler(nullptr);
}

void CAppMWnd::InitializeServices() {
  qv::InitializeSystemServices();
  m_spFolderNotificator = LookupGlobalObject(CID("C_CFolderNotificatorManager")).GetSPtr();
  m_spProfileWnds =
      GetGlobalObject(CAllProfileWnds::ClassKey(), CAllProfileWnds::ClassKey()).GetSPtr();
  // The first profile the registry is given brings up the tray icon, and the
  // report of its runs.
  CAllProfileWnds::SetTrayInitialisation([] {
    if (CTrayIcon* tray = ObtainGlobalObject<CTrayIcon>()) tray->InitializeSystemTray();
    qv::StartRunReport();
  });
  m_spHookManager = CSPtr(FindGlobalObject<CHookManager>());
  ServeDisplayFromWaitSet();
  // Pages open in the desktop's browser, or through the browser command the
  // user named; without either the program says which file to open.
  const char* browser = std::getenv("QUELVAR_BROWSER");
  if (!m_pPageWindows) {
    if (!qv::UseDisplay() && !(browser && *browser)) qv::SetPageAnnouncementOutput(stdout);
    m_pPageWindows = std::make_unique<qv::PageWindowSession>(qv::ApplicationSkinFolders);
    qv::InstallPageWindowHost(m_pPageWindows.get());
    qv::InstallPageFolderPicker();
    m_pPageErrorBox = std::make_unique<qv::PageErrorBox>();
    qv::InstallProfileWindowExit(ExitWithProfileWindow);
    // A cloud sign-in's page opens in the browser the pages open in.
    COAuthServerHelper::SetBrowserOpener(
        [](const std::string& address) { return qv::Succeeded(qv::OpenAddressInPageBrowser(address)); });
  }
}

void CAppMWnd::WatchTerminationSignals(std::unique_ptr<qv::TerminationSignals> signals) {
  if (m_pSignals) UnregisterWin32Object(*m_pSignals);
  m_pSignals = std::move(signals);
  if (m_pSignals && !RegisterWin32Object(*m_pSignals, this)) m_pSignals.reset();
}

std::optional<int64_t> CAppMWnd::WindowProc(uint32_t id, uint64_t wParam, uint64_t lParam) {
  const ScopedReportingContext context;
  return HandleMessage(id, wParam, lParam);
}

std::optional<int64_t> CAppMWnd::HandleMessage(uint32_t id, uint64_t wParam, uint64_t lParam) {
  if (auto* hooks = dynamic_cast<CHookManager*>(m_spHookManager.Get())) {
    if (hooks->MouseMessage() != 0 && hooks->MouseMessage() == id) {
      InvokeNoParams(hooks, CID("M_MouseEvent"));
      return std::nullopt;
    }
    if (hooks->KeyboardMessage() != 0 && hooks->KeyboardMessage() == id) {
      InvokeNoParams(hooks, CID("M_KeyboardEvent"));
      return std::nullopt;
    }
  }
  switch (id) {
    case qv::kQueryEndSessionMessage:
      return OnQueryEndSession();
    case qv::kEndSessionMessage:
      OnEndSession(wParam);
      return std::nullopt;
    case qv::kSettingChangeMessage:
      OnSettingChange(lParam);
      return 0;
    case CSingleInstance::kCommandLineMessage:
      CMainApp::Instance().SingleInstance().OnCommandLineMessage(wParam);
      return 0;
    default:
      if (qv::HandleSystemEventMessage(qv::Message{id, wParam, lParam, {}, 0})) return 0;
      return std::nullopt;
  }
}

void CAppMWnd::OnSettingChange(uint64_t lParam) {
  // The section's name with its terminator: "intl" exactly, not "Intl" or "intl2".
  const char* section = reinterpret_cast<const char*>(lParam);
  if (!section || std::strcmp(section, qv::kIntlSection) != 0) return;
  if (auto* constants = FindGlobalObject<CApplicationConstantDefinition>())
    CApplicationConstantDefinition::CreateDateTimeStrings(constants);
}

void CAppMWnd::OnEndSession(uint64_t wParam) {
  if (wParam == 0) return;
  TryToExitApplication();
  CMainApp::Instance().ExitInstance();
}

void CAppMWnd::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  // An ending signal ends the application as the end of the session does;
  // the loop then has nothing left to wait for. The quit comes first: a wait
  // for a page during the end (a window telling its page to close, a run's
  // stop told to the profile window) then ends at once rather than waiting
  // for a browser that may have ended before the signal.
  const CSPtr kept(this);
  CMessageLoop::Instance().Queue().PostQuit(0);
  WindowProc(qv::kEndSessionMessage, 1, 0);
}
