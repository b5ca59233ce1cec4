/*
 * Builds the profile toolbar from the stored collection and turns command numbers back into menu
 * items. SetUpButtons fills m_ButtonItemsPtr and m_Buttons, which run in parallel, then makes the
 * icons, gathers the items still on offer and reads the enabled states. A command is kFirstCommand
 * plus a place in one sequence, buttons first and offered items after, and the same place indexes
 * the texts and images. What the customise dialog returns is written to the collection, and the
 * toolbar is rebuilt from there.
 */
#include "ui/ToolBarEx.h"

#include <algorithm>

#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/menus/ToolbarItems.h"

namespace {

// Only the setting's value 2 selects large icons; missing settings or a missing node count as
// small.
bool IsLarge(CAppSettings* settings) {
  const CIntOptionNode* show = settings ? settings->ShowToolBarInProfile.Peek() : nullptr;
  return show && show->IntValue() == 2;
}

}  // namespace

std::string CToolBarEx::ButtonText(CMenuItemDescrBase* item) {
  std::string text = item ? item->Caption() : std::string();
  // Only the first '&' is removed, so "&Stop" becomes "Stop".
  if (const size_t mark = text.find('&'); mark != std::string::npos) text.erase(mark, 1);
  return text;
}

// Returns the new string's index, or -1 for an empty text, which matches the "none" value of
// Button::text.
int CToolBarEx::AddString(const std::string& text) {
  if (text.empty()) return -1;
  m_Strings.push_back(text);
  return static_cast<int>(m_Strings.size()) - 1;
}

// Adds one entry to each of the three lists, so they stay equally long and one image index serves
// every state. Icon 400 gives 400, 401 and 402.
void CToolBarEx::AddIcons(int32_t icon) {
  for (int state = 0; state < 3; ++state)
    m_Images[static_cast<size_t>(state)].push_back({icon + state, state});
}

bool CToolBarEx::SetUpButtons() {
  static constexpr char kPlace[] = "CToolBarEx::SetUpButtons";
  if (HasPendingError()) return false;
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  COptionNode* collection = settings->ToolbarCollection.Peek();
  const std::vector<COptionNodePtr> children =
      collection ? collection->ChildNodes() : std::vector<COptionNodePtr>();
  // This returns before anything is cleared, so an empty collection changes no member.
  if (children.empty()) return false;
  m_ButtonItemsPtr.clear();
  m_Buttons.clear();
  m_Strings.clear();
  m_aStringIndex.fill(-1);
  for (const COptionNodePtr& child : children) {
    if (static_cast<int>(m_Buttons.size()) >= kMaxButtons) break;
    const CID key = HexStrToID(child.Peek()->ValueText(), true);
    // The place counts the buttons made so far, not the children read: if the second child has no
    // icon, the third child takes place 1.
    const int position = static_cast<int>(m_Buttons.size());
    if (key.IsNull()) {
      // A separator puts an empty pointer in the item list, which keeps both lists the same length
      // and the later places aligned.
      m_ButtonItemsPtr.emplace_back();
      m_Buttons.push_back(Button{0, position, -1, false});
      continue;
    }
    CTTPtr<CMenuItemDescrBase> item(CreateObjectByClassKey(key));
    if (!item.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    // An item without icon takes no place: the buttons after it move up.
    if (item.Peek()->m_nToolbarIconID == 0) continue;
    const int text = AddString(ButtonText(item.Peek()));
    m_aStringIndex[static_cast<size_t>(position)] = text;
    m_ButtonItemsPtr.push_back(item);
    m_Buttons.push_back(Button{kFirstCommand + position, position, text, false});
  }
  // The count must be set before SetButtonSizes, which leads to UpdateAvailableItemsList, where
  // offered items are placed after this many buttons.
  m_nButtonCount = static_cast<int>(m_Buttons.size());
  SetButtonSizes(IsLarge(settings.Peek()));
  UpdateButtonsEnabled();
  return true;
}

void CToolBarEx::SetButtonSizes(bool large) {
  m_nIconSize = large ? 32 : 16;
  for (auto& list : m_Images) list.clear();
  // Icons are added in button order, a separator getting its own, so that an entry's index in the
  // lists equals the button's place.
  for (const CTTPtr<CMenuItemDescrBase>& item : m_ButtonItemsPtr) {
    if (!item.Peek()) {
      AddIcons(kSeparatorIcon);
    } else if (item.Peek()->m_nToolbarIconID != 0) {
      AddIcons(item.Peek()->m_nToolbarIconID);
    }
  }
  UpdateAvailableItemsList();
}

void CToolBarEx::UpdateAvailableItemsList() {
  m_AvailableItemsPtr.clear();
  // The offered items' icons follow the buttons' and are made anew.
  for (auto& list : m_Images) list.resize(std::min(list.size(), m_ButtonItemsPtr.size()));
  for (const CID& itemClass : ToolbarItemClasses()) {
    const bool onToolbar = std::any_of(
        m_ButtonItemsPtr.begin(), m_ButtonItemsPtr.end(),
        [&](const auto& item) { return item.Peek() && item.Peek()->GetClassKey() == itemClass; });
    if (onToolbar) continue;
    // The limit keeps the entry index below the size of m_aStringIndex: with 20 buttons, at most
    // 35 items are offered and the last entry is 54.
    if (m_nButtonCount + static_cast<int>(m_AvailableItemsPtr.size()) >= kMaxEntries) break;
    CTTPtr<CMenuItemDescrBase> item(CreateObjectByClassKey(itemClass));
    if (!item.Peek()) {
      QV_GENERAL_ERROR("CToolBarEx::UpdateAvailableItemsList");
      return;
    }
    if (item.Peek()->m_nToolbarIconID == 0) continue;
    AddIcons(item.Peek()->m_nToolbarIconID);
    const size_t entry = static_cast<size_t>(m_nButtonCount) + m_AvailableItemsPtr.size();
    m_aStringIndex[entry] = AddString(ButtonText(item.Peek()));
    m_AvailableItemsPtr.push_back(item);
  }
}

void CToolBarEx::UpdateButtonsEnabled() {
  for (size_t i = 0; i < m_Buttons.size(); ++i) {
    CMenuItemDescrBase* item = m_ButtonItemsPtr[i].Peek();
    // A separator has no item and so is never enabled.
    m_Buttons[i].enabled = item && item->IsEnabled();
  }
}

CMenuItemDescrBase* CToolBarEx::FindItemByCommand(int command) const {
  // With 8 buttons, 12003 is index 3 and finds a button's item, while 12010 is index 10 and finds
  // offered item 2. A separator's place gives null, as does a number outside both lists.
  const int index = command - kFirstCommand;
  if (index < 0) return nullptr;
  if (index < m_nButtonCount) return m_ButtonItemsPtr[static_cast<size_t>(index)].Peek();
  const size_t offered = static_cast<size_t>(index - m_nButtonCount);
  return offered < m_AvailableItemsPtr.size() ? m_AvailableItemsPtr[offered].Peek() : nullptr;
}

void CToolBarEx::OnInitCustomize() {
  m_bCustomizing = 1;
  m_nSavedButtonCount = m_nButtonCount;
  m_SavedButtons = m_Buttons;
}

std::optional<CToolBarEx::Button> CToolBarEx::GetButtonInfo(int index) const {
  if (index < 0 || index >= m_nButtonCount + static_cast<int>(m_AvailableItemsPtr.size()))
    return std::nullopt;
  const int command = kFirstCommand + index;
  // A separator is reported as a default Button, whose command is 0; OnToolBarEndAdjust reads that
  // 0 as a separator again.
  if (!FindItemByCommand(command)) return Button{};
  return Button{command, index, m_aStringIndex[static_cast<size_t>(index)], true};
}

void CToolBarEx::OnToolBarEndAdjust(const std::vector<int>& commands) {
  if (HasPendingError()) return;
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  COptionNode* collection = settings.Peek() ? settings->ToolbarCollection.Peek() : nullptr;
  if (!collection) {
    QV_GENERAL_ERROR("CToolBarEx::OnToolBarEndAdjust");
    return;
  }
  // Read every item before the collection changes: the buttons renumber after.
  std::vector<CID> keys;
  // Commands that find no item are left out, so the stored positions, numbered from 0 below, have
  // no gaps.
  for (const int command : commands) {
    if (command == 0) {
      keys.push_back(NullCID);
    } else if (CMenuItemDescrBase* item = FindItemByCommand(command)) {
      keys.push_back(item->GetClassKey());
    }
  }
  collection->RemoveAllChildNodes();
  for (size_t position = 0; position < keys.size(); ++position)
    collection->CreateChildNode(C_COptionNode, std::to_string(position), qv::kNodeTypeHidden,
                                NullCID, NullCID, qv::IDToHexText(keys[position]));
  m_bCustomizing = 0;
  // Rebuilding from the collection just written gives the buttons new command numbers; those the
  // dialog used no longer apply.
  SetUpButtons();
}

void CToolBarEx::OnToolBarReset() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek()) {
    QV_GENERAL_ERROR("CToolBarEx::OnToolBarReset");
    return;
  }
  settings->SetDefaultToolbarCollection();
  m_ButtonItemsPtr.clear();
  SetUpButtons();
}

std::string CToolBarEx::ToolTip(int command) const {
  return ButtonText(FindItemByCommand(command));
}

void CToolBarEx::OnCommand(int command) {
  CMenuItemDescrBase* item = FindItemByCommand(command);
  if (!item) return;
  // The item is held while it runs, because running it may rebuild the toolbar and drop the list's
  // own reference.
  const CSPtr held(item);
  if (item->IsEnabled()) {
    item->ExecuteWhenAllowed();
  } else {
    UpdateButtonsEnabled();
  }
}
