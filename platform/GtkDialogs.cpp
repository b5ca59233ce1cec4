/*
 * Passes the GTK windows on to the desktop module. When Desktop() gives none, a message box
 * answers as if declined, the splash does not open and the log-out dialog returns kCancel.
 */
#include "platform/GtkDialogs.h"

#include <utility>

#include "platform/DesktopModule.h"

namespace qv {

GtkBoxAnswer ShowGtkMessageBox(const std::string& caption, const std::string& text, GtkBoxKind kind,
                               bool errorIcon) {
  DesktopModule* desktop = Desktop();
  return desktop ? desktop->ShowMessageBox(caption, text, kind, errorIcon) : DeclinedAnswer(kind);
}

GtkSplashWindow::~GtkSplashWindow() { Close(); }

bool GtkSplashWindow::Open(const std::string& picturePath) {
  Close();
  DesktopModule* desktop = Desktop();
  window_ = desktop ? desktop->OpenSplash(picturePath, rect_) : nullptr;
  return window_ != nullptr;
}

void GtkSplashWindow::Close() {
  // A window exists only if the module made it, so Desktop() is not tested. The pointer is cleared
  // before the call.
  if (window_) Desktop()->CloseSplash(std::exchange(window_, nullptr));
}

int GtkLogoutDialog::Run(const Texts& texts, std::function<void()> step) {
  DesktopModule* desktop = Desktop();
  return desktop ? desktop->RunLogoutDialog(texts, std::move(step), dialog_) : kCancel;
}

void GtkLogoutDialog::End(int code) {
  // Does nothing while no dialog is recorded.
  if (dialog_) Desktop()->EndLogoutDialog(dialog_, code);
}

}  // namespace qv
