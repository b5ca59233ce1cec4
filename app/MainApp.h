// CMainApp: the application object, one per process. It installs the
// process's handlers, initialises the globals, runs the message loop of the
// user-interface thread with the menus' accelerator keys, keeps the
// single-instance objects and the start command line, and shuts the
// application down in a fixed order.
#pragma once

#include "app/SingleInstance.h"
#include "app/StartCommandLine.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/FuncPtr.h"

class CAppMWnd;

class CMainApp {
 public:
  static CMainApp& Instance();

  // Handlers, globals, crash reports and the main window; false when the
  // globals cannot be had.
  bool InitInstance();
  // The message loop until the quit message; answers ExitInstance's code.
  int Run();
  void RunWaitLoop();
  // One step of a modal loop (see CMessageLoop::RunNestedWaitLoop).
  bool RunNestedWaitLoop();
  // The shutdown; harmless a second time. Answers the quit message's code.
  int ExitInstance();

  CSingleInstance& SingleInstance() { return m_SingleInstance; }
  // Null before InitInstance and after ExitInstance.
  CAppMWnd* MainWindow() const;
  // The flags and texts the entry point copies from its parsed line.
  CStartCommandLine m_StartCommandLine;

 private:
  CMainApp() = default;

  CSingleInstance m_SingleInstance;
  CSPtr m_spMainWnd;
  int m_nExitCode = 0;
  bool m_bCrashReports = false;
};
