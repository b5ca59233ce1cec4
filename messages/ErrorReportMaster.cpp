/*
 * Installs, during static initialisation, a presenter that makes a new CErrorReportMaster for an
 * error and hands the error to ShowRoughMessageBox. That calls ShowErrorBox3, which picks the box
 * by severity and leaves a failure pending in the error context instead of returning it.
 * ShowRoughMessageBox then shows the failure the same way and, if that fails too, falls back to a
 * box the error object shows itself.
 */
#include "messages/ErrorReportMaster.h"

#include <string>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorPresenter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "framework/values/StringConversions.h"
#include "platform/Clipboard.h"
#include "platform/Format.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CErrorReportMaster)

namespace {

void ShowFallbackError(const char* place) {
  const CSPtr error = CreateObjectByClassKey(CStdError::ClassKey());
  if (!error) return;
  Invoke1(error.Get(), M_AddError, EATTR_PLACE_CTX_STR, DaValue(CSPtr(CStringToStdString(place))));
  Invoke1(error.Get(), M_ShowRoughMessageBox, PR_HWND, 0);
}

// Every error shown to the user goes through a report master of its own.
bool PresentThroughReportMaster(const CSPtr& error) {
  const CSPtr master = CreateObjectByClassKey(CErrorReportMaster::ClassKey());
  if (!master) return false;
  CErrorReportMaster::ShowRoughMessageBox(static_cast<CErrorReportMaster*>(master.Get()), error);
  return true;
}

// The value is of no interest: initialising it is what installs the presenter.
const bool g_presenterInstalled = (qv::SetErrorPresenter(PresentThroughReportMaster), true);

}  // namespace

void CErrorReportMaster::ShowRoughMessageBox(CErrorReportMaster* master, const CSPtr& error) {
  // Keeps the master alive until the last write to m_bShowing, even if the caller's reference goes
  // while a box is open.
  const CSPtr hold(master);
  ScopedErrorContext context;
  // A call that comes back to the same master while its box is open shows nothing.
  if (master->m_bShowing) return;
  master->m_bShowing = 1;
  ShowErrorBox3(master, error.Get(), 0);
  if (HasPendingError()) {
    // Taken out of the context, so the next test sees only a failure of the second box.
    const CSPtr failure = context.TakeError();
    ShowErrorBox3(master, failure.Get(), 0);
    if (HasPendingError()) {
      context.ReleaseError();
      ShowFallbackError("Error when displaying message 2");
    }
  }
  master->m_bShowing = 0;
}

void CErrorReportMaster::ShowErrorBox3(CErrorReportMaster* master, CFunc* error, int64_t owner) {
  const int32_t severity = GetErrorSeverity(error);
  if (severity < kSeverityFileAccess) {
    AddGeneralError("Error severity is invalid");
    return;
  }
  qv::ErrorBoxRequest box;
  box.owner = owner;
  box.caption = CThreadGlobals::Instance().ApplicationName();
  if (severity < kSeverityDefault) {
    box.text = ErrorToText(error, 3000);
    box.systemModal = true;
    // If ErrorToText failed, no box appears; its error stays pending for ShowRoughMessageBox to
    // show.
    if (!HasPendingError()) qv::ShowErrorBox(box);
    return;
  }
  if (master->m_nBoxCount >= kMaxReportBoxes) return;
  ++master->m_nBoxCount;
  const std::string report = ErrorToText(error, 7000);
  const std::string shortText = ErrorToText(error, 3000);
  if (HasPendingError()) return;
  qv::WriteClipboardText(report);
  box.text =
      qv::Format("%s\r\n\r\n%s\r\n%s", shortText.c_str(), GetLocText(CID("msg_err_box")).c_str(),
                 GetLocText(CID("msg_err_box_yes_no")).c_str());
  box.buttons = qv::BoxButtons::YesNo;
  qv::ShowErrorBox(box);
}
