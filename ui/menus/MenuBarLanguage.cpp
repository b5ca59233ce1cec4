// The menu bar's Language drop-down: one entry per language file, ordered by
// caption, the current culture checked.
#include <map>
#include <string>

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/Json.h"
#include "settings/localisation/LocMaster.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBarMenus.h"
#include "ui/menus/MenuKeys.h"
#include "ui/wizards/WizardTexts.h"

namespace qv::menus {

// Collects the entries in a map first and moves them to the root afterwards, because the languages
// come by index while the menu is ordered by caption. If index 0 is "English" and index 1 is
// "Deutsch", the root still gets "Deutsch" first.
bool CreateLanguageSubMenuMenu(const CWPtr& window, CMenuItemPopup& root) {
  const CTTPtr<CLocMaster> master = ObtainLocMaster();
  if (!master.Peek()) {
    QV_GENERAL_ERROR("CCreateMenuItemByObject::CreateLanguageSubMenuMenu");
    return false;
  }
  CLocMaster& languages = *master.Peek();
  const std::string current = languages.GetCurrentCulture();
  // By caption in the order of UTF-16 units; one caption, one entry: the last.
  std::map<std::string, CTTPtr<CUserCommandMenuItemOneArgStaticEnable>, JsonNameOrder> entries;
  for (size_t index = 0; index < languages.CultureCount(); ++index) {
    std::string code;
    // An index without a language code is skipped; the others still get their entries.
    if (!languages.GetLanguageCodeByIndex(index, code)) continue;
    std::string caption;
    // Without a display name the code itself serves as the caption and thus also as the sort key.
    if (!languages.GetCultureDisplayName(code, caption)) caption = code;
    const CTTPtr<CUserCommandMenuItemOneArgStaticEnable> entry =
        NewItem<CUserCommandMenuItemOneArgStaticEnable>();
    entry->m_FuncWPtr = window;
    entry->m_UserCommandID = MENU_LANGUAGE;
    entry->m_ArgValue = DaValue(NewStringObject(code));
    entry->m_WinDisplayNamePtr = NewStringObject(caption);
    // Post-construction leaves this item class disabled, so the state must be set here. A culture
    // that cannot be loaded stays visible but disabled.
    entry->m_nEnabledMenuItem = languages.IsLoadableCulture(code) ? 1 : 0;
    // Letter case is ignored, so "de-de" still matches a current "de-DE".
    entry->m_nCheckedMenuItem = wizard_text::SameIgnoringCase(code, current) ? 1 : 0;
    entries.insert_or_assign(caption, entry);
  }
  for (const auto& [caption, entry] : entries) {
    // The root is touched only from here on, after every language has been read.
    root.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(entry.Peek()));
    if (HasPendingError()) return false;
  }
  return true;
}

}  // namespace qv::menus
