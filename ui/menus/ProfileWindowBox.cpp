/*
 * Finds the current profile window's frame and shows boxes over it, where a missing frame either
 * withholds the box or leaves it without an owner, depending on the function called.
 */
#include "ui/menus/ProfileWindowBox.h"

#include "engine/profile/AllProfileWnds.h"
#include "framework/core/Globals.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/WndHandle.h"

namespace qv::menus {

namespace {

CDAHtmlFrameWnd* ProfileFrame() {
  const CSPtr window = GetCurrentProfileWnd();
  // The cast yields null both for no window and for a window object of another class.
  auto* handle = dynamic_cast<CWndHandle*>(window.Get());
  return handle ? handle->Frame() : nullptr;
}

}  // namespace

WindowHandle ProfileFrameWindow() {
  CDAHtmlFrameWnd* frame = ProfileFrame();
  return frame ? frame->SystemWindow() : kNoWindow;
}

BoxAnswer ShowApplicationBox(const std::string& text, BoxButtons buttons, BoxIcon icon) {
  ErrorBoxRequest box;
  box.owner = static_cast<int64_t>(ProfileFrameWindow());
  box.caption = CThreadGlobals::Instance().ApplicationName();
  box.text = text;
  box.buttons = buttons;
  box.icon = icon;
  return ShowErrorBox(box);
}

std::optional<BoxAnswer> ShowOnProfileWindow(const std::string& text, BoxButtons buttons,
                                             BoxIcon icon) {
  // Checked first because ShowApplicationBox would go ahead with kNoWindow as owner.
  if (!ProfileFrame()) return std::nullopt;
  return ShowApplicationBox(text, buttons, icon);
}

}  // namespace qv::menus
