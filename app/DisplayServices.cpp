/*
 * Sends each message box either to a GTK dialog or to the box that was installed earlier, and ties
 * GTK's main context to the message loop. One static box object puts itself in front of whatever
 * SetErrorBox hands back and keeps that as its fallback. The serving half is a global object that
 * owns a waitable: Start registers it with the loop, and the loop's signal comes back as a method
 * call that serves it.
 */
#include "app/DisplayServices.h"

#include <system_error>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorBox.h"
#include "framework/threads/MessageLoop.h"
#include "platform/GtkDialogs.h"

QV_REGISTER_CLASS(CDisplayContext)
QV_REGISTER_METHOD(CDisplayContext, OnWin32ObjectSignaled)

namespace {

qv::GtkBoxKind KindOf(qv::BoxButtons buttons) {
  switch (buttons) {
    case qv::BoxButtons::YesNo:
      return qv::GtkBoxKind::kYesNo;
    case qv::BoxButtons::RetryCancel:
      return qv::GtkBoxKind::kRetryCancel;
    case qv::BoxButtons::Ok:
      break;
  }
  return qv::GtkBoxKind::kOk;
}

qv::BoxAnswer AnswerOf(qv::GtkBoxAnswer answer) {
  switch (answer) {
    case qv::GtkBoxAnswer::kYes:
      return qv::BoxAnswer::Yes;
    case qv::GtkBoxAnswer::kNo:
      return qv::BoxAnswer::No;
    case qv::GtkBoxAnswer::kRetry:
      return qv::BoxAnswer::Retry;
    case qv::GtkBoxAnswer::kCancel:
      return qv::BoxAnswer::Cancel;
    case qv::GtkBoxAnswer::kOk:
      break;
  }
  return qv::BoxAnswer::Ok;
}

class DisplayErrorBox final : public qv::IErrorBox {
 public:
  qv::BoxAnswer Show(const qv::ErrorBoxRequest& request) override {
    // Asked anew for each box, so one shown before the display is in use still reaches the earlier
    // box.
    if (!qv::UseDisplay()) return m_pWithoutDisplay->Show(request);
    return AnswerOf(qv::ShowGtkMessageBox(request.caption, request.text, KindOf(request.buttons),
                                          request.icon == qv::BoxIcon::Error));
  }
  qv::IErrorBox* m_pWithoutDisplay = nullptr;
};

DisplayErrorBox g_displayBox;

}  // namespace

void InstallDisplayErrorBox() {
  // Without this check a second call could get this same box back as its own fallback, and Show
  // without a display would then call itself without end.
  if (g_displayBox.m_pWithoutDisplay) return;
  g_displayBox.m_pWithoutDisplay = qv::SetErrorBox(&g_displayBox);
}

void ServeDisplayFromWaitSet() {
  if (!qv::UseDisplay() || FindGlobalObject<CDisplayContext>()) return;
  if (CDisplayContext* context = ObtainGlobalObject<CDisplayContext>()) context->Start();
}

void CDisplayContext::UnregisterObjectID() {
  // Taken out of the wait set before it is destroyed, since the loop was given the object itself.
  if (m_pContext) UnregisterWin32Object(*m_pContext);
  m_pContext.reset();
  CStdFunc::UnregisterObjectID();
}

bool CDisplayContext::Start() {
  if (m_pContext) return true;
  try {
    m_pContext = std::make_unique<qv::GlibContextWaitable>();
  } catch (const std::system_error&) {
    return false;
  }
  if (RegisterWin32Object(*m_pContext, this)) return true;
  // Dropped so that a set m_pContext means a registered waitable, which the early return above and
  // UnregisterObjectID rely on.
  m_pContext.reset();
  return false;
}

void CDisplayContext::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  if (m_pContext) m_pContext->Serve();
}
