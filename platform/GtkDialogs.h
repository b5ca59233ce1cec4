// The few windows that are drawn with GTK until the page host draws them: a
// message box, the splash picture and the dialog that asks at log-out. Each
// needs UseDisplay() to have answered true; GTK itself is in the desktop
// module (DesktopModule.h).
#pragma once

#include <functional>
#include <string>

namespace qv {

enum class GtkBoxKind { kOk, kYesNo, kRetryCancel };
enum class GtkBoxAnswer { kOk, kYes, kNo, kRetry, kCancel };

constexpr GtkBoxAnswer DeclinedAnswer(GtkBoxKind kind) {
  switch (kind) {
    case GtkBoxKind::kYesNo:
      return GtkBoxAnswer::kNo;
    case GtkBoxKind::kRetryCancel:
      return GtkBoxAnswer::kCancel;
    case GtkBoxKind::kOk:
      break;
  }
  return GtkBoxAnswer::kOk;
}

// A modal message box with the warning or error icon; closing it answers
// OK, No or Cancel by its kind (DeclinedAnswer).
GtkBoxAnswer ShowGtkMessageBox(const std::string& caption, const std::string& text, GtkBoxKind kind,
                               bool errorIcon);

// A picture without frame above the other windows, centred on the primary
// monitor, with the wait cursor over it.
class GtkSplashWindow {
 public:
  struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
  };

  GtkSplashWindow() = default;
  ~GtkSplashWindow();
  GtkSplashWindow(const GtkSplashWindow&) = delete;
  GtkSplashWindow& operator=(const GtkSplashWindow&) = delete;

  // Loads the picture and shows it; false, nothing shown, when the picture
  // cannot be read.
  bool Open(const std::string& picturePath);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  // Where the picture is, in screen coordinates.
  const Rect& PictureRect() const { return rect_; }

 private:
  void* window_ = nullptr;  // GtkWidget
  Rect rect_;
};

// The modal question at log-out: a text and the two buttons (1 and 2, which
// Escape and the close box also answer). `step` runs every 10 ms while it
// is open; End closes it with a code of the caller's.
class GtkLogoutDialog {
 public:
  struct Texts {
    std::string caption, text, okLabel, cancelLabel;
  };
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  int Run(const Texts& texts, std::function<void()> step);
  void End(int code);

 private:
  void* dialog_ = nullptr;  // GtkWidget while it runs
};

}  // namespace qv
