// The dialog at the end of the user's session while jobs still run for it:
// it waits for them with the message loop's handles served, and lets the
// user stop them (and log out) or refuse the end of the session. The window
// behind it is the desktop's, or none without a display; tests answer it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/JobCollection.h"
#include "framework/core/StdFunc.h"

// The dialog's window: runs modally, calls `step` about every 10 ms, and
// ends with a button (1 OK, 2 Cancel) or the code given to End.
class ILogoutDialogView {
 public:
  struct Texts {
    std::string caption, text, okLabel, cancelLabel;
  };
  virtual ~ILogoutDialogView() = default;
  virtual int Run(const Texts& texts, std::function<void()> step) = 0;
  virtual void End(int code) = 0;
};

namespace qv {

using LogoutDialogViewFactory = std::unique_ptr<ILogoutDialogView> (*)();
// Null restores the desktop's window. Answers the factory replaced.
LogoutDialogViewFactory SetLogoutDialogViewFactory(LogoutDialogViewFactory factory);

}  // namespace qv

class CLogoutDialog {
 public:
  static constexpr int kStopJobs = 1;      // "dlg_logout_cancel_sync"
  static constexpr int kStayLoggedIn = 2;  // "dlg_logout_do_not_exit"
  static constexpr int kJobsFinished = 5;

  CLogoutDialog();
  ~CLogoutDialog();

  // Takes the collection's finish over while the dialog runs, and runs it:
  // 5 at once when there is nothing to wait for.
  int HookCollection(qv::IJobCollection& collection);
  // Gives the collection its finish back, once.
  void UnhookCollection();
  // The collected jobs stopped.
  void OnCollectionFinished();

 private:
  int DoModal();
  void Step();

  std::unique_ptr<ILogoutDialogView> m_pView;
  qv::IJobCollection* m_pCollection = nullptr;
  qv::CollectionFinish m_SavedFinish;
  CSPtr m_spCallback;
  CSPtr m_spWaker;
  bool m_bRunning = false;
  bool m_bFinished = false;
};
