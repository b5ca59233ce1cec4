/*
 * Turns a tree of menu items into numbered entries, sends them to a page as JSON and leads the
 * chosen identifier back to its item. For a popup, BuildMenuByKey fills the tree, InstallPopupMenu
 * registers the menu under C_CWinMenu_Popup, TrackPopupMenuAtCursor draws it and waits, and
 * RunPopupMenuCommand carries out the choice. The range must be set before a build, since
 * identifiers are drawn from it. The serial goes out with the model and comes back with the
 * command, which lets an answer to a replaced menu be dropped. The count of open tray menus is
 * shared by the whole process.
 */
#include "ui/menus/WinMenu.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "framework/core/Globals.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "platform/MessageQueue.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/menus/MenuItemCharacteristics.h"
#include "ui/WndHandle.h"
#include "ui/bridge/ScriptValues.h"

QV_REGISTER_CLASS(CWinMenu)

void CWinMenu::PostConstruct() {
  CStdFunc::PostConstruct();
  static std::atomic<uint32_t> serials{0};
  // Counted up before use, so the first menu gets 1 and the initial 0 of the field matches no menu
  // set up here. The counter is atomic, so menus made on two threads still differ.
  m_nSerial = ++serials;
}

void CWinMenu::SetMenuIDRange(uint32_t first, uint32_t last) {
  // Zero in the three fields means that no range was given yet. The first identifier must
  // therefore be above 0, which also keeps 0 free as the answer for "nothing chosen".
  QV_CHECK(m_nFirstMenuID == 0);
  QV_CHECK(m_nLastMenuID == 0);
  QV_CHECK(m_nNextMenuID == 0);
  m_nFirstMenuID = first;
  m_nLastMenuID = last;
  m_nNextMenuID = first;
  QV_CHECK(last > first);
}

void CWinMenu::AddItemsToCMenu(std::vector<qv::MenuEntry>& menu, CMenuItemPopup* popup) {
  if (!popup) {
    QV_GENERAL_ERROR("CWinMenu::AddItemsToCMenu");
    return;
  }
  // Held: an item may drop the list it came from.
  const MenuItemList items = popup->m_Items;
  // A failing item does not end the loop. Its pending error stops later captioned items in
  // AddItemToCMenu, and BuildMenu then discards the whole menu.
  for (const CTTPtr<CMenuItemDescrBase>& item : items) AddItemToCMenu(menu, item.Peek());
}

void CWinMenu::AddItemToCMenu(std::vector<qv::MenuEntry>& menu, CMenuItemDescrBase* item) {
  constexpr const char* kPlace = "CWinMenu::AddItemToCMenu";
  if (!item) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Hidden items leave before a caption is fetched or an identifier is spent on them.
  if (!item->IsVisible()) return;
  if (item->IsSeparator()) {
    qv::MenuEntry separator;
    separator.separator = true;
    menu.push_back(std::move(separator));
    return;
  }
  const MenuItemList* subItems = item->GetSubItems();
  const CSPtr text = GetCaptionMenu(item);
  if (HasPendingError()) return;
  qv::MenuEntry entry;
  GetStringObjectText(DaValue(text), entry.label);
  entry.enabled = item->IsEnabled() != 0;
  // A sub-menu gets no identifier of its own, while its children draw from the same range. With
  // 100 next, a sub-menu of two commands uses 100 and 101, and the command after it gets 102. The
  // cast relies on GetSubItems being non-null for popups alone.
  if (subItems) {
    entry.submenu = true;
    AddItemsToCMenu(entry.children, static_cast<CMenuItemPopup*>(item));
    if (!HasPendingError()) menu.push_back(std::move(entry));
    return;
  }
  // Once the range is used up an identifier would stand for two items: the
  // entries past it are left out. A menu without range has none to give.
  if (m_bRangeUsedUp || m_nNextMenuID == 0 || m_nNextMenuID > m_nLastMenuID) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const uint32_t id = m_nNextMenuID;
  item->m_nAssignedMenuID = static_cast<int32_t>(id);
  m_MenuIDToItemMap.emplace_back(id, CWPtr(item));
  // A flag marks the end instead of a step past it, because stepping beyond the largest 32-bit
  // value would wrap to 0. With the range 100 to 102 the third command takes 102 and sets the
  // flag, and a fourth is refused.
  if (id == m_nLastMenuID)
    m_bRangeUsedUp = true;
  else
    ++m_nNextMenuID;
  entry.id = static_cast<int32_t>(id);
  entry.checked = item->m_nCheckedMenuItem != 0;
  entry.isDefault = item->m_nDefaultMenuItem != 0;
  menu.push_back(std::move(entry));
}

std::vector<qv::MenuEntry> CWinMenu::BuildMenu(const CTTPtr<CMenuItemPopup>& root) {
  // Identifiers and the map are not reset here: a second build on the same menu continues after
  // the last identifier given. Entries of a former tree lead nowhere once its items are gone.
  m_MenuItemDescriptionsPtr = root;
  std::vector<qv::MenuEntry> menu;
  if (!root.Peek()) return menu;
  AddItemsToCMenu(menu, root.Peek());
  if (HasPendingError()) menu.clear();
  return menu;
}

uint32_t CWinMenu::TrackPopupMenuAtCursor(const CTTPtr<CMenuItemPopup>& root,
                                          CDAHtmlFrameWnd* owner) {
  QV_CHECK(owner != nullptr);
  const std::vector<qv::MenuEntry> menu = BuildMenu(root);
  if (menu.empty() || !owner || !owner->Host() || !owner->Host()->IsLoaded(owner->Window()))
    return 0;
  // The call below waits for the user. The reference keeps this menu alive even if another popup
  // replaces it under the global key meanwhile.
  const CSPtr held(this);
  return ShowPopupMenuInPage(qv::CallerOfPage(*owner->Host(), owner->Window()),
                             PageMenuModel(menu, m_nSerial));
}

bool CWinMenu::SetMenu(const CTTPtr<CMenuItemPopup>& root, CDAHtmlFrameWnd* frame) {
  constexpr const char* kPlace = "CWinMenu::SetMenu";
  if (!frame || !root.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  m_MenuItemDescriptionsPtr = root;
  // Held: an item may drop the list it came from.
  const MenuItemList items = root.Peek()->m_Items;
  std::vector<qv::MenuEntry> bar;
  for (const CTTPtr<CMenuItemDescrBase>& item : items) {
    // A null item is passed over here without an error, unlike in AddItemToCMenu.
    if (!item.Peek()) continue;
    const CSPtr text = GetCaptionMenu(item.Peek());
    // Leaving before the script call means that the page has received nothing of the new bar.
    if (HasPendingError()) return false;
    qv::MenuEntry& entry = bar.emplace_back();
    GetStringObjectText(DaValue(text), entry.label);
    entry.enabled = item.Peek()->IsEnabled() != 0;
    // Its entries are built when it opens: none is shown before.
    entry.submenu = true;
  }
  qv::PageWindowHost* host = frame->Host();
  if (!host || !host->IsLoaded(frame->Window())) return false;
  const qv::ScriptCallOutcome drawn = host->CallScript(
      frame->Window(), kShimMenuBar, {DaValue(NewStringObject(PageMenuModel(bar, m_nSerial)))},
      false);
  return drawn.code == qv::S_OK;
}

void CWinMenu::ExecuteMenuCommand(uint32_t id, uint32_t serial) {
  if (serial != m_nSerial) return;
  const auto found = std::find_if(m_MenuIDToItemMap.begin(), m_MenuIDToItemMap.end(),
                                  [&](const auto& entry) { return entry.first == id; });
  if (found == m_MenuIDToItemMap.end()) return;
  // The map does not own its items, so one that has been deleted since the menu was drawn is found
  // as null and the command lapses.
  auto* item = LiveCast<CMenuItemDescrBase>(found->second.Get());
  if (!item) return;
  // The command may replace or drop the tree that owns the item, which must live until its method
  // returns.
  const CSPtr held(item);
  item->ExecuteWhenAllowed();
}

CSPtr CWinMenu::GetCaptionMenu(CMenuItemDescrBase* item) {
  constexpr const char* kPlace = "CWinMenu::GetCaptionMenu";
  if (!item) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  CSPtr text;
  item->GetCaptionText(text);
  if (!text) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  // Checked before the accelerator table is touched, so a tray menu gets the bare caption.
  if (OpenMenuCount() != 0) return text;
  // Looked up at the first caption that needs it and then kept by this menu; an unsuccessful
  // lookup is tried again for the next item.
  if (!m_MenuItemCharacteristics.IsObject())
    m_MenuItemCharacteristics = LookupGlobalObject(CMenuItemCharacteristics::ClassKey());
  const auto* table = dynamic_cast<const CMenuItemCharacteristics*>(
      LiveCast<CFunc>(m_MenuItemCharacteristics.GetPtr()));
  const CMenuItemCharacteristics::Row* row = table ? table->FindByClassKey(item->GetClassKey()) : nullptr;
  // Having no table, no row for the class or no accelerator is normal and yields the plain caption
  // without an error.
  if (!row || row->accelerator == 0) return text;
  std::string accelerator;
  for (const auto& [bit, word] : {std::pair{qv::kKeyShift, "Shift"}, std::pair{qv::kKeyCtrl, "Ctrl"},
                                  std::pair{qv::kKeyAlt, "Alt"}})
    if (row->accelerator & bit) accelerator.append(word).append("+");
  // The low 16 bits are the key, and the modifier bits tested above add their words in front in
  // the order Shift, Ctrl, Alt. A key without a name is written as its character: code 70 with
  // Ctrl then gives "Ctrl+F", and the caption "Find" becomes "Find", a tab and "Ctrl+F".
  const auto code = static_cast<uint16_t>(row->accelerator & 0xFFFF);
  if (const char* name = GetAcceleratorKeyName(code))
    accelerator += name;
  else
    accelerator += static_cast<char>(code);
  std::string caption;
  GetStringObjectText(DaValue(text), caption);
  return NewStringObject(caption + "\t" + accelerator);
}

namespace {

// A count rather than a flag, so that closing one of two overlapping tray menus does not bring the
// accelerator texts back for the other.
std::atomic<int32_t> g_openMenus{0};

// Calls itself for sub-menus. An entry carries either "items" or "id", never both; "enabled" is
// written for every entry but separators, "checked" and "default" only when true.
void AppendPageEntries(const std::vector<qv::MenuEntry>& menu, std::string& json) {
  json += '[';
  for (size_t i = 0; i < menu.size(); ++i) {
    const qv::MenuEntry& entry = menu[i];
    if (i) json += ',';
    if (entry.separator) {
      json += R"({"separator":true})";
      continue;
    }
    json += "{\"text\":";
    qv::AppendJsonString(json, entry.label);
    if (entry.submenu) {
      json += ",\"items\":";
      AppendPageEntries(entry.children, json);
    } else {
      json += ",\"id\":" + std::to_string(entry.id);
    }
    json += entry.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
    if (entry.checked) json += ",\"checked\":true";
    if (entry.isDefault) json += ",\"default\":true";
    json += '}';
  }
  json += ']';
}

}  // namespace

void CWinMenu::IncrementOpenMenuCount() { ++g_openMenus; }
void CWinMenu::DecrementOpenMenuCount() { --g_openMenus; }
int32_t CWinMenu::OpenMenuCount() { return g_openMenus.load(); }

std::string PageMenuModel(const std::vector<qv::MenuEntry>& menu, uint32_t serial,
                          int barEntry) {
  std::string json = "{\"serial\":" + std::to_string(serial);
  // Index 0 is a real bar entry, so a negative value stands for none. Serial 7, bar entry 2 and
  // one enabled command "Open" with identifier 100 give
  // {"serial":7,"bar":2,"items":[{"text":"Open","id":100,"enabled":true}]}.
  if (barEntry >= 0) json += ",\"bar\":" + std::to_string(barEntry);
  json += ",\"items\":";
  AppendPageEntries(menu, json);
  return json + '}';
}

uint32_t ShowPopupMenuInPage(const qv::PageCaller& call, const std::string& model) {
  const qv::ScriptCallOutcome outcome = call(kShimPopupMenu, {DaValue(NewStringObject(model))});
  // A failed call, an answer that is no integer and a negative number all count as no choice.
  if (outcome.code != qv::S_OK || !outcome.result.IsInteger() || outcome.result.GetInt() < 0)
    return 0;
  return static_cast<uint32_t>(outcome.result.GetInt());
}

bool RunPopupMenuCommand(uint32_t id, uint32_t serial) {
  // This value keeps the menu alive after the global entry is cleared below.
  const DaValue held = LookupGlobalObject(C_CWinMenu_Popup);
  auto* menu = LiveCast<CWinMenu>(held.GetPtr());
  if (!menu || menu->Serial() != serial) return false;
  // Cleared before the command runs: a command that opens another popup installs its own menu
  // under this key, and clearing afterwards would remove that one. It also keeps the same choice
  // from running twice.
  SetGlobalObject(C_CWinMenu_Popup, DaValue());
  menu->ExecuteMenuCommand(id, serial);
  return true;
}

CTTPtr<CMenuItemPopup> BuildMenuByKey(CFunc* window, const CID& menuKey, CFunc* object,
                                      CFunc* second) {
  CTTPtr<CMenuItemPopup> items(CreateObjectByClassKey(CMenuItemPopup::ClassKey()));
  CTTPtr<CCreateMenuItemByObject> builder(
      CreateObjectByClassKey(CCreateMenuItemByObject::ClassKey()));
  // When the builder refuses, the root is dropped even if it was partly filled.
  if (!items.Peek() || !builder.Peek() ||
      !builder.Peek()->CreateMenuByKey(CWPtr(window), menuKey, object, second, *items.Peek()))
    return CTTPtr<CMenuItemPopup>();
  return items;
}

CTTPtr<CWinMenu> InstallPopupMenu(uint32_t first, uint32_t last) {
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  if (!menu.Peek()) return menu;
  menu.Peek()->SetMenuIDRange(first, last);
  // The menu shown last receives the chosen command; it replaces the one before.
  SetGlobalObject(C_CWinMenu_Popup, DaValue(CSPtr(menu.Peek())));
  return menu;
}

bool ShowContextMenuForObject(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender) {
  const CTTPtr<CMenuItemPopup> items = BuildMenuByKey(handle, menuKey, object, sender);
  if (!items.Peek()) return false;
  const CTTPtr<CWinMenu> menu = InstallPopupMenu(kFirstPopupMenuID, kLastPopupMenuID);
  if (!menu.Peek() || HasPendingError()) return false;
  auto* window = dynamic_cast<CWndHandle*>(handle);
  CDAHtmlFrameWnd* owner = window ? window->Frame() : nullptr;
  // Passing this menu's own serial matters because another popup may have been installed during
  // the wait; the serials then differ and nothing runs.
  if (const uint32_t chosen = menu.Peek()->TrackPopupMenuAtCursor(items, owner))
    RunPopupMenuCommand(chosen, menu.Peek()->Serial());
  return true;
}

void ShowContextMenuLater(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender) {
  const CWPtr window(handle), shown(object), asking(sender);
  // Remembered apart from the weak pointer, which is null both when no sender was given and when
  // the sender has gone. The first case still shows the menu, the second does not.
  const bool withSender = sender != nullptr;
  CMessageLoop::Instance().Queue().PostCall([window, menuKey, shown, asking, withSender] {
    CFunc* owner = LiveCast<CFunc>(window.Get());
    CFunc* target = LiveCast<CFunc>(shown.Get());
    CFunc* from = LiveCast<CFunc>(asking.Get());
    if (!owner || !target || (withSender && !from)) return;
    const ScopedReportingContext context;
    // The menu waits for the user inside the call, so the window and the object are held until it
    // returns.
    const CSPtr held(owner), heldTarget(target);
    ShowContextMenuForObject(owner, menuKey, target, from);
  });
}

