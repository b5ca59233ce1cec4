/*
 * Passes an editing command to the page in a view by calling a script function there. IsEnabled
 * and ExecuteImpl share AskPage, which sends the command's name and a flag telling a query from an
 * execution. SetView and m_nHtmlCommandID have to be set first; until then the entry is disabled
 * and running it does nothing.
 */
#include "ui/menus/HtmlViewItem.h"

#include <string_view>

#include "framework/values/StringObjects.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageWindowHost.h"

QV_REGISTER_CLASS(CMenuItemHtmlView)

namespace {

constexpr std::string_view kShimEditCommand = "__quelvarEditCommand";

// The page's name of the command; null for a number it has none for.
const char* EditCommandName(int32_t command) {
  switch (command) {
    case CMenuItemHtmlView::kCopy:
      return "copy";
    case CMenuItemHtmlView::kCut:
      return "cut";
    case CMenuItemHtmlView::kPaste:
      return "paste";
    default:
      return nullptr;
  }
}

}  // namespace

void CMenuItemHtmlView::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_pHtmlView = nullptr;
  m_nHtmlCommandID = 0;
  m_ViewLife.reset();
}

void CMenuItemHtmlView::SetView(CDAHtmlView* view) {
  m_pHtmlView = view;
  // Without a view the weak pointer is empty, which counts as expired in AskPage.
  m_ViewLife = view ? view->GetParentFrameWnd().Life() : std::weak_ptr<const int>();
}

int64_t CMenuItemHtmlView::AskPage(bool query) {
  const char* command = EditCommandName(m_nHtmlCommandID);
  // The life token is tested before m_pHtmlView is dereferenced, since the raw pointer does not
  // show that its view is gone.
  if (!m_pHtmlView || !command || m_ViewLife.expired()) return 0;
  CDAHtmlFrameWnd& frame = m_pHtmlView->GetParentFrameWnd();
  qv::PageWindowHost* host = frame.Host();
  if (!host || !host->IsLoaded(frame.Window())) return 0;
  const qv::ScriptCallOutcome outcome = host->CallScript(
      frame.Window(), kShimEditCommand,
      {DaValue(NewStringObject(command)), DaValue(int64_t{query ? 1 : 0})}, true);
  // A failed call and a result that is no integer both become 0, which IsEnabled reads as
  // disabled.
  return outcome.code == qv::S_OK && outcome.result.IsInteger() ? outcome.result.GetInt() : 0;
}

int CMenuItemHtmlView::IsEnabled() { return AskPage(true) == 1 ? 1 : 0; }

void CMenuItemHtmlView::ExecuteImpl() { AskPage(false); }
