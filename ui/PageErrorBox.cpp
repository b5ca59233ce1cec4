/*
 * Shows an error box in a page, or hands the request to the box that was installed before. Show
 * picks a window, asks there through AskInPage and turns the position of the pressed button back
 * into an answer, so ButtonsOf and AnswerOf must agree on the order of the buttons. Where the page
 * cannot be used, the earlier box answers instead.
 */
#include "ui/PageErrorBox.h"

#include <string>

#include "ui/PageCaller.h"
#include "ui/PageMessageBox.h"
#include "ui/PageWindowHost.h"

namespace qv {
namespace {

PageBoxButtons ButtonsOf(BoxButtons buttons) {
  switch (buttons) {
    case BoxButtons::YesNo:
      return PageBoxButtons::YesNo;
    case BoxButtons::RetryCancel:
      return PageBoxButtons::RetryCancel;
    case BoxButtons::Ok:
      break;
  }
  return PageBoxButtons::Ok;
}

BoxAnswer AnswerOf(BoxButtons buttons, int pressed) {
  const bool first = pressed == 1;
  switch (buttons) {
    case BoxButtons::YesNo:
      return first ? BoxAnswer::Yes : BoxAnswer::No;
    case BoxButtons::RetryCancel:
      return first ? BoxAnswer::Retry : BoxAnswer::Cancel;
    case BoxButtons::Ok:
      break;
  }
  return BoxAnswer::Ok;
}

// The owner's page when it is open, else the page the user opened last.
std::string PageForBox(const PageWindowHost& host, int64_t owner) {
  // The host's key for a window is its handle in decimal: owner 7 is looked up as "7". Zero or a
  // negative owner goes straight to the newest page.
  if (owner > 0) {
    const std::string window = std::to_string(owner);
    if (host.IsLoaded(window)) return window;
  }
  return host.NewestLoadedWindow();
}

}  // namespace

PageErrorBox::~PageErrorBox() {
  // A box installed over this one stays.
  IErrorBox* replaced = SetErrorBox(m_pWithoutPage);
  // The swap above also tells which box was installed; another one is put back.
  if (replaced != this) SetErrorBox(replaced);
}

BoxAnswer PageErrorBox::Show(const ErrorBoxRequest& request) {
  if (request.systemModal || std::this_thread::get_id() != m_PageThread)
    return m_pWithoutPage->Show(request);
  PageWindowHost* host = InstalledPageWindowHost();
  const std::string window = host ? PageForBox(*host, request.owner) : std::string();
  if (window.empty()) return m_pWithoutPage->Show(request);
  const int pressed = AskInPage(CallerOfPage(*host, window), request.text, request.caption,
                                ButtonsOf(request.buttons), request.icon == BoxIcon::Error);
  // Tested before AnswerOf, which would turn 0 into No or Cancel though nobody pressed it.
  if (pressed == 0) return m_pWithoutPage->Show(request);
  return AnswerOf(request.buttons, pressed);
}

}  // namespace qv
