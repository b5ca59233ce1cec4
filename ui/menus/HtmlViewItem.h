// CMenuItemHtmlView: an editing command (cut, copy, paste) of the page shown
// in a view, carried out by the page and enabled as the page says.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/menus/MenuItemDescrBase.h"

class CDAHtmlView;

class CMenuItemHtmlView : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemHtmlView, CMenuItemDescrBase)
 public:
  // The browser's command numbers the editing entries use.
  static constexpr int32_t kCopy = 15;
  static constexpr int32_t kCut = 16;
  static constexpr int32_t kPaste = 26;

  void PostConstruct() override;
  // Disabled without a view or a command, and when the page gives no answer.
  int IsEnabled() override;
  void ExecuteImpl() override;

  // The view is not owned: the item reaches it only while its frame lives.
  void SetView(CDAHtmlView* view);

  CDAHtmlView* m_pHtmlView = nullptr;
  int32_t m_nHtmlCommandID = 0;

 private:
  // The page's answer to the command, or its state when `query`; 0 when
  // there is no page to ask.
  int64_t AskPage(bool query);

  std::weak_ptr<const int> m_ViewLife;
};
