// CAppMWnd: the application's main window, the global object "C_CAppMWnd".
// No window of the desktop stands behind it: it is the target of the
// application's messages (the system's events, forwarded command lines, the
// session's end, the ending signals), each handled in a fresh error context
// whose errors are shown. It also carries out command lines and ends the
// application in an orderly way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/core/StdFunc.h"
#include "platform/TerminationSignals.h"
#include "ui/PageErrorBox.h"
#include "ui/PageWindowSession.h"

class CAppMWnd : public CStdFunc {
  QV_DECLARE_CLASS(CAppMWnd, CStdFunc)
 public:
  // 15 seconds in 100-nanosecond units.
  static constexpr uint64_t kExitFallbackDelay = 150'000'000;

  static CAppMWnd* Find();

  void UnregisterObjectID() override;

  // Becomes the target of the main window's messages and of the loop's queue.
  void Attach();
  void Detach();
  // The system's services, the profile windows, the display; once the window exists.
  void InitializeServices();
  // The ending signals join the wait set (the signals are blocked from now on).
  void WatchTerminationSignals(std::unique_ptr<qv::TerminationSignals> signals);

  // One message, in a fresh error context with the automatic report; the
  // result, or nothing when it was left to the default handling.
  std::optional<int64_t> WindowProc(uint32_t id, uint64_t wParam, uint64_t lParam);

  // Carries one command line out; the own flag marks the start line of this
  // instance (CommandExecution.cpp).
  void CommandLineMessage(const std::string& line, bool ownLine);

  // Whether the application may end now; with `ask` the user is asked while
  // a job runs (ExitApplication.cpp).
  bool ConfirmExitDuringSync(bool ask);
  // Collects the jobs the end waits for; true when there are any.
  // `started` counts the jobs run once more before the end.
  bool CreateActionForAssociationWhenFinishedApplication(int32_t& started);
  void TryToExitApplication();
  // WM_QUERYENDSESSION: a result of 0 refuses the end of the session.
  std::optional<int64_t> OnQueryEndSession();

  // "M_OnWin32ObjectSignaled" of the ending signals.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

  int32_t m_bExitRequested = 0;
  CSPtr m_spExitTimerCallback;
  CSPtr m_spFolderNotificator;
  CSPtr m_spProfileWnds;  // the registry of the profile windows
  CSPtr m_spHookManager;

 private:
  std::optional<int64_t> HandleMessage(uint32_t id, uint64_t wParam, uint64_t lParam);
  void OnSettingChange(uint64_t lParam);
  void OnEndSession(uint64_t wParam);
  void PostQuitNow();

  std::unique_ptr<qv::TerminationSignals> m_pSignals;
  // The windows' pages, while there is a desktop to show them on.
  std::unique_ptr<qv::PageWindowSession> m_pPageWindows;
  // Error boxes in the page open then, over the desktop's.
  std::unique_ptr<qv::PageErrorBox> m_pPageErrorBox;
  bool m_bAttached = false;
};

// The application's main window, made on first use.
CAppMWnd* ObtainMainWindow();
