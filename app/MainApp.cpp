#include "app/MainApp.h"

#include "app/AppMainWindow.h"
#include "app/ProcessHandlers.h"
#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"
#include "messages/CrashHandler.h"
#include "platform/UserFolders.h"
#include "ui/menus/MenuItemCharacteristics.h"

namespace {

constexpr CID C_CExitNotificator("C_CExitNotificator");
constexpr CID C_CSlnRoot("C_CSlnRoot");

}  // namespace

CMainApp& CMainApp::Instance() {
  // Never destroyed: the shutdown is ExitInstance's.
  static CMainApp* app = new CMainApp();
  return *app;
}

bool CMainApp::InitInstance() {
  InstallProcessHandlers();
  CThreadGlobals& globals = CThreadGlobals::Instance();
  if (globals.Initialize() != qv::S_OK) return false;
  std::string dataFolder;
  if (qv::UserDataFolder(dataFolder) == qv::S_OK) {
    EnableCrashReports(dataFolder);
    m_bCrashReports = true;
  }
  if (!m_spMainWnd) {
    m_spMainWnd = CSPtr(ObtainMainWindow());
    if (CAppMWnd* window = MainWindow()) window->Attach();
  }
  return true;
}

CAppMWnd* CMainApp::MainWindow() const {
  CFunc* window = m_spMainWnd.Get();
  return LiveCast<CAppMWnd>(window);
}

int CMainApp::Run() {
  const CID tableKey = CMenuItemCharacteristics::ClassKey();
  if (!GetGlobalObject(tableKey, tableKey).IsObject()) return ExitInstance();
  m_nExitCode = CMessageLoop::Instance().Run(FindAcceleratorItem);
  return ExitInstance();
}

void CMainApp::RunWaitLoop() { CMessageLoop::Instance().RunWaitLoop(); }

bool CMainApp::RunNestedWaitLoop() { return CMessageLoop::Instance().RunNestedWaitLoop(); }

int CMainApp::ExitInstance() {
  // First, so that a line sent from now on stays its sender's: a wait of the
  // teardown below that serves the window would take it with the loop ended.
  m_SingleInstance.WithdrawWindow();
  // Its subscribers hear first that the application ends.
  DropGlobalObject(C_CExitNotificator);
  if (m_spMainWnd) {
    const CSPtr window = std::move(m_spMainWnd);
    DropGlobalObject(CAppMWnd::ClassKey());
  }
  if (CFunc* root = LookupGlobalObject(C_CSlnRoot).GetPtr(); IsAliveObject(root))
    InvokeNoParams(root, M_StopSolvingProcess);
  DropGlobalObject(C_CSlnRoot);
  m_SingleInstance.Close();
  ReleaseGlobalObjects();
  if (m_bCrashReports) DisableCrashReports();
  m_bCrashReports = false;
  return m_nExitCode;
}
