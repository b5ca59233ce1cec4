// What needs the desktop's own libraries (GTK, GDK and the X server's) lives
// in a module beside the library, libquelvar_desktop.so, mapped the first
// time a window, the icon theme or the screen saver is asked for: a program
// that never shows one (a job run from the command line or by the system's
// scheduler) never loads the fifty-odd libraries behind them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/GtkDialogs.h"
#include "platform/IdleTime.h"

namespace qv {

// The module's side; the library's facilities (GtkDialogs.h, GtkDisplay.h,
// IdleTime.h, TypeIcons.h) are its only callers.
class DesktopModule {
 public:
  // gtk_init_check: false when the display named in the environment cannot be opened.
  virtual bool StartDisplay() = 0;
  virtual int DisplayColorDepth() = 0;

  virtual GtkBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text,
                                      GtkBoxKind kind, bool errorIcon) = 0;
  // The splash window shown, its picture's place in `rect`; null when the
  // picture cannot be read.
  virtual void* OpenSplash(const std::string& picturePath, GtkSplashWindow::Rect& rect) = 0;
  virtual void CloseSplash(void* window) = 0;
  // Runs the log-out question; `dialog` holds it while it runs.
  virtual int RunLogoutDialog(const GtkLogoutDialog::Texts& texts, std::function<void()> step,
                              void*& dialog) = 0;
  virtual void EndLogoutDialog(void* dialog, int code) = 0;

  virtual std::unique_ptr<IdleTimeSource> OpenScreenSaverIdleTime() = 0;

  // An icon theme read without a display; null when none can be had.
  virtual void* NewIconTheme() = 0;
  virtual void FreeIconTheme(void* theme) = 0;
  // The theme's file for the content type at `size` pixels; empty when none.
  virtual std::string IconFileOfType(void* theme, const char* contentType, int size) = 0;
  // The icon for the content type as PNG bytes; false when there is none.
  virtual bool IconPng(void* theme, const char* contentType, int size, std::string& png) = 0;

 protected:
  ~DesktopModule() = default;
};

// The name under which the module hands out its one instance.
inline constexpr char kDesktopModuleEntry[] = "QuelvarDesktopModule";
using DesktopModuleEntry = DesktopModule* (*)();

// The module beside the library, loaded on the first call; null, said once on
// standard error, when it cannot be loaded.
DesktopModule* Desktop();

}  // namespace qv
