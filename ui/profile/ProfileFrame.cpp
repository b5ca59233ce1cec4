#include "ui/profile/ProfileFrame.h"

#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "ui/WndHandle.h"
#include "ui/profile/ProfileHandle.h"

namespace {

std::function<void()>& ApplicationExit() {
  static std::function<void()> exit;
  return exit;
}

// The profile keeps working without its window.
constexpr int32_t kAttributeWorksAlone = 2;

}  // namespace

namespace qv {

void InstallProfileWindowExit(std::function<void()> exit) { ApplicationExit() = std::move(exit); }

}  // namespace qv

void CProfileFrame::SetMessageBarText(const std::string& text) {
  if (text == m_strMessageBar) return;
  m_strMessageBar = text;
  ShowMessageBarText();
}

void CProfileFrame::ShowMessageBarText() {
  if (Host() && Host()->IsLoaded(Window()))
    Host()->NotifyScript(Window(), qv::kShimStatusText, {DaValue(NewStringObject(m_strMessageBar))});
}

void CProfileFrame::OnPageLoaded() {
  CDAHtmlFrameWnd::OnPageLoaded();
  const ScopedReportingContext context;
  // The page may go while it draws the bar, and this frame with it.
  const std::weak_ptr<const int> life = Life();
  SetMenuBar();
  if (!life.expired() && !m_strMessageBar.empty()) ShowMessageBarText();
}

void CProfileFrame::OnPageGone() {
  const ScopedReportingContext context;
  auto* handle = dynamic_cast<CProfileHandle*>(Handle());
  CSlnDoProfileSync* runner = handle ? handle->Runner() : nullptr;
  if (!runner) QV_GENERAL_ERROR("CProfileFrame::OnClose");
  const bool worksAlone = runner && runner->GetStatusAttribute(kAttributeWorksAlone) != 0;
  SaveWindowPosition();
  // The handle deletes this frame as the window ends: nothing of it after.
  DestroyWindow();
  if (worksAlone) return;
  if (ApplicationExit())
    ApplicationExit()();
  else
    CMessageLoop::Instance().Queue().PostQuit(0);
}
