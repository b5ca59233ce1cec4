// CProfileFrame: the profile window's frame, the page window that shows
// "profile.htm". The shim draws its status bar from the text the window
// gives it. Closing the page closes the window: the application ends with
// it unless the profile keeps working on its own (its status attribute 2),
// when only the window goes.
#pragma once

#include <functional>
#include <string>

#include "ui/HtmlFrameWnd.h"

class CProfileFrame final : public CDAHtmlFrameWnd {
 public:
  using CDAHtmlFrameWnd::CDAHtmlFrameWnd;

  // The status bar's text; an empty one clears it.
  void SetMessageBarText(const std::string& text);
  const std::string& MessageBarText() const { return m_strMessageBar; }

  void OnPageLoaded() override;
  void OnPageGone() override;

 private:
  void ShowMessageBarText();

  std::string m_strMessageBar;
};

namespace qv {

inline constexpr std::string_view kShimStatusText = "__quelvarStatusText";

// How closing the profile window ends the application (asking first while
// a run goes on); the application installs it. Without one the loop's quit
// message is posted.
void InstallProfileWindowExit(std::function<void()> exit);

}  // namespace qv
