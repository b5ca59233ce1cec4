/*
 * Fills a popup with one entry for each choice of a rule node and checks the choice whose text
 * equals the rule's present value. The choices are the node's children, taken in their order, and
 * each entry is made by the important form of AppendMenuItemOfClass from the header.
 */
#include "ui/menus/ImportantMessageSubMenu.h"

#include <string>

#include "framework/errors/GeneralError.h"

template <std::derived_from<CMenuItemImportantItem> Item>
bool CreateImportantMessageSubMenu(const CWPtr& message, const COptionNodePtr& rule,
                                   CMenuItemPopup& popup) {
  COptionNode* node = rule.Peek();
  // A node without a parent is refused before the popup is touched.
  if (!node || !node->GetParent().Peek()) {
    QV_GENERAL_ERROR("CreateImportantMessageSubMenu");
    return false;
  }
  const std::string current = node->ValueText();
  for (const COptionNodePtr& choice : node->ChildNodes()) {
    if (!choice.Peek()) continue;
    // A refused entry leaves the other choices offered.
    AppendMenuItemOfClass<Item>(popup, message, rule, choice);
    // Exact match: a choice differing in case is another choice.
    if (choice.Peek()->ValueText() == current)
      if (CMenuItemDescrBase* last = GetLastMenuItem(popup)) last->m_nCheckedMenuItem = 1;
  }
  return true;
}

// The body is compiled only here, so a further item class needs an instantiation of its own.
template bool CreateImportantMessageSubMenu<CMenuItemErrorImportantItem>(const CWPtr&,
                                                                         const COptionNodePtr&,
                                                                         CMenuItemPopup&);
template bool CreateImportantMessageSubMenu<CMenuItemWarnignImportantItem>(const CWPtr&,
                                                                           const COptionNodePtr&,
                                                                           CMenuItemPopup&);
