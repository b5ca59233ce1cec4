/*
 * Holds up the end of the session while collected jobs run. OnQueryEndSession gets the collection,
 * HookCollection swaps its finish for the dialog's callback, and DoModal runs a view whose step
 * callback keeps turning the message loop. The view ends with a button or when
 * OnCollectionFinished reports the jobs done; the result code then decides whether the jobs are
 * stopped or the logout is refused.
 */
#include "app/LogoutDialog.h"

#include "app/AppMainWindow.h"
#include "app/DisplayServices.h"
#include "app/MainApp.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "platform/GtkDialogs.h"
#include "platform/GtkDisplay.h"
#include "settings/localisation/LocText.h"

namespace {

constexpr CID M_OnCollectionFinished("M_OnCollectionFinished");
constexpr CID M_OnLogoutDialogStep("M_OnLogoutDialogStep");
constexpr CID dlg_logout_cancel_sync("dlg_logout_cancel_sync");
constexpr CID dlg_logout_do_not_exit("dlg_logout_do_not_exit");
constexpr CID dlg_logout_text("dlg_logout_text");
constexpr CID dlg_logout_caption("dlg_logout_caption");
constexpr uint64_t kStepPeriod = 100'000;  // 10 ms in 100-nanosecond units

class DesktopLogoutDialog final : public ILogoutDialogView {
 public:
  int Run(const Texts& texts, std::function<void()> step) override {
    return m_Dialog.Run({texts.caption, texts.text, texts.okLabel, texts.cancelLabel},
                        std::move(step));
  }
  void End(int code) override { m_Dialog.End(code); }

 private:
  qv::GtkLogoutDialog m_Dialog;
};

// Without a display nobody can answer: it waits for the jobs, serving the loop.
class WaitingLogoutDialog final : public ILogoutDialogView {
 public:
  int Run(const Texts&, std::function<void()> step) override {
    while (!m_nCode) step();
    return m_nCode;
  }
  void End(int code) override { m_nCode = code; }

 private:
  // Zero means still waiting, so only a nonzero code given to End lets Run return.
  int m_nCode = 0;
};

std::unique_ptr<ILogoutDialogView> MakeDesktopLogoutDialog() {
  if (!qv::UseDisplay()) return std::make_unique<WaitingLogoutDialog>();
  ServeDisplayFromWaitSet();
  return std::make_unique<DesktopLogoutDialog>();
}

qv::LogoutDialogViewFactory g_factory = MakeDesktopLogoutDialog;

ILogoutDialogView::Texts DialogTexts() {
  const std::string caption = GetLocText(dlg_logout_caption);
  return {caption + " - " + CThreadGlobals::Instance().ProductTitle(), GetLocText(dlg_logout_text),
          GetLocText(dlg_logout_cancel_sync), GetLocText(dlg_logout_do_not_exit)};
}

}  // namespace

namespace qv {

LogoutDialogViewFactory SetLogoutDialogViewFactory(LogoutDialogViewFactory factory) {
  // Null is turned into the default here, so g_factory is never null and DoModal can call it
  // unchecked.
  return std::exchange(g_factory, factory ? factory : MakeDesktopLogoutDialog);
}

}  // namespace qv

CLogoutDialog::CLogoutDialog() = default;

CLogoutDialog::~CLogoutDialog() {
  UnhookCollection();
  ReleaseFuncCallback(m_spCallback);
  // The waker leaves the scheduler before it is released, because SetEntry was given its bare
  // pointer.
  if (m_spWaker)
    if (CScheduler* scheduler = FindGlobalObject<CScheduler>())
      scheduler->RemoveOwner(m_spWaker.Get());
  ReleaseFuncCallback(m_spWaker);
}

int CLogoutDialog::HookCollection(qv::IJobCollection& collection) {
  if (collection.IsEmpty()) return kJobsFinished;
  m_pCollection = &collection;
  // Read before SetFinish below overwrites it; otherwise the earlier finish would be lost.
  m_SavedFinish = collection.Finish();
  m_spCallback = NewFuncCallback<&CLogoutDialog::OnCollectionFinished>(this);
  collection.SetFinish({m_spCallback, M_OnCollectionFinished, 1, 1});
  return DoModal();
}

void CLogoutDialog::UnhookCollection() {
  if (!m_pCollection || m_SavedFinish.method.IsNull()) return;
  m_pCollection->SetFinish(std::move(m_SavedFinish));
  // An empty saved finish has a null method, so the destructor's call after DoModal's does
  // nothing.
  m_SavedFinish = {};
}

void CLogoutDialog::OnCollectionFinished() {
  // Recorded even when no view is running: DoModal then skips the view and answers kJobsFinished.
  m_bFinished = true;
  if (m_bRunning && m_pView) m_pView->End(kJobsFinished);
  // A copy, so that target and method stay valid if the invoked method leads to UnhookCollection,
  // which clears the member.
  const qv::CollectionFinish saved = m_SavedFinish;
  if (!saved.method.IsNull() && IsAliveObject(saved.target.Get()))
    InvokeNoParams(saved.target.Get(), saved.method);
}

int CLogoutDialog::DoModal() {
  m_pView = g_factory();
  // The finish is still hooked on this way out; the destructor hands it back.
  if (!m_pView) return -1;
  int code = kJobsFinished;
  if (!m_bFinished) {
    m_bRunning = true;
    code = m_pView->Run(DialogTexts(), [this] { Step(); });
    m_bRunning = false;
  }
  // Done before the code is returned, so the caller's StopAll or change of the finish works on the
  // collection's earlier finish.
  UnhookCollection();
  return code;
}

void CLogoutDialog::Step() {
  // One turn of the loop: worker completions and progress go on while the
  // dialog is open. The scheduler wakes the turn in time for the next step.
  const ScopedReportingContext context;
  CScheduler* scheduler = FindGlobalObject<CScheduler>();
  if (!scheduler) return;
  // Made on the first step and kept for the later ones. Its callback posts an empty call, which
  // does no work but gives the message queue something to wake for.
  if (!m_spWaker)
    m_spWaker = CSPtr(new CFuncCallback(this, [](void*, DaValueList&, DaValueList&) {
      CMessageLoop::Instance().Queue().PostCall([] {});
    }));
  scheduler->SetEntry(m_spWaker.Get(), M_OnLogoutDialogStep, kStepPeriod, 0);
  // A false from the nested loop closes the dialog with the code for finished jobs, so the caller
  // neither stops them nor refuses the logout.
  if (!CMainApp::Instance().RunNestedWaitLoop() && m_pView) m_pView->End(kJobsFinished);
}

// Answers 0 only when the user chose to stay logged in; every other way out gives an empty
// optional.
std::optional<int64_t> CAppMWnd::OnQueryEndSession() {
  if (!ConfirmExitDuringSync(false)) return std::nullopt;
  CLogoutDialog dialog;
  int32_t started = 0;
  if (!CreateActionForAssociationWhenFinishedApplication(started)) return std::nullopt;
  qv::IJobCollection* collection = qv::ObtainJobCollection();
  if (!collection) return std::nullopt;
  switch (dialog.HookCollection(*collection)) {
    case CLogoutDialog::kStopJobs:
      collection->StopAll();
      return std::nullopt;
    case CLogoutDialog::kStayLoggedIn: {
      m_bExitRequested = 0;
      // The session goes on, so the completion callback is dropped: target and method are cleared,
      // while the two flags are written back as read.
      qv::CollectionFinish finish = collection->Finish();
      finish.target.Release();
      finish.method = NullCID;
      collection->SetFinish(std::move(finish));
      return 0;
    }
    default:
      return std::nullopt;
  }
}
