// CProfileFrame: the profile window's frame, the page window that shows
// "profile.htm". The shim draws its status bar from the text the window
// gives it, and its menu bar, whose drop-downs the frame builds as they open. Closing the page closes the window: the application ends with
// it unless the profile keeps working on its own (its status attribute 2),
// when only the window goes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/DbusMenu.h"
#include "ui/HtmlFrameWnd.h"

class CProfileFrame final : public CDAHtmlFrameWnd {
 public:
  using CDAHtmlFrameWnd::CDAHtmlFrameWnd;

  // The status bar's text; an empty one clears it.
  void SetMessageBarText(const std::string& text);
  const std::string& MessageBarText() const { return m_strMessageBar; }

  void OnPageLoaded() override;
  void OnPageGone() override;
  CPageSession::MemberOutcome OnMember(const CPageSession::MemberCall& call) override;

  // Builds the menu bar and draws it in the page.
  void SetMenuBar();
  // Drop-down `index` of the bar opens: it is built anew and shown below its
  // entry, and the entry chosen runs. A drop-down that cannot be built shows
  // what it showed before, greyed, since no menu backs those entries now.
  void OnInitMenuPopup(int index);

  static constexpr size_t kDropDowns = 6;

 private:
  void ShowMessageBarText();

  std::string m_strMessageBar;
  // The menu of the bar, which keeps its item tree.
  CSPtr m_MenuBar;
  // What each drop-down showed when it opened last.
  std::array<std::vector<qv::MenuEntry>, kDropDowns> m_DropDowns;
};

namespace qv {

inline constexpr std::string_view kShimStatusText = "__quelvarStatusText";

// How closing the profile window ends the application (asking first while
// a run goes on); the application installs it. Without one the loop's quit
// message is posted.
void InstallProfileWindowExit(std::function<void()> exit);

}  // namespace qv
