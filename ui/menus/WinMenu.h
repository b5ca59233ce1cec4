// The drawn menu (CWinMenu): it turns an item tree into the menu model the
// owner's page or the tray draws, gives its command entries identifiers of
// its range and carries out the one the user chose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "platform/DbusMenu.h"
#include "ui/menus/MenuItemBases.h"
#include "ui/menus/MenuBarItems.h"
#include "ui/menus/MenuBuilder.h"
#include "ui/menus/MenuKeys.h"
#include "ui/PageCaller.h"

class CDAHtmlFrameWnd;

class CWinMenu : public CStdFunc {
  QV_DECLARE_CLASS(CWinMenu, CStdFunc)
 public:
  // Gives the menu its serial, which no other menu of the process has.
  void PostConstruct() override;
  // Set once, right after creation, with last above first.
  void SetMenuIDRange(uint32_t first, uint32_t last);
  // The entries of the popup's items, appended to `menu`; the root's tree is
  // kept, so that a chosen command still finds its item.
  void AddItemsToCMenu(std::vector<qv::MenuEntry>& menu, CMenuItemPopup* popup);
  void AddItemToCMenu(std::vector<qv::MenuEntry>& menu, CMenuItemDescrBase* item);
  // The whole menu of the root, which the menu keeps; empty for none or when
  // an error is pending afterwards.
  std::vector<qv::MenuEntry> BuildMenu(const CTTPtr<CMenuItemPopup>& root);
  // Shows the root's items at the mouse in the owner's page; the chosen
  // identifier comes back as the answer, 0 for none.
  uint32_t TrackPopupMenuAtCursor(const CTTPtr<CMenuItemPopup>& root, CDAHtmlFrameWnd* owner);
  // Draws the frame's menu bar in its page, one drop-down per root item,
  // whose entries the page asks for when it opens. False, the page keeping
  // the bar it had, when an entry fails or the page cannot draw it.
  bool SetMenu(const CTTPtr<CMenuItemPopup>& root, CDAHtmlFrameWnd* frame);
  // Runs the item of the identifier when it passes the rule of items. A
  // command of another menu (its serial) or without item is ignored.
  void ExecuteMenuCommand(uint32_t id, uint32_t serial);
  // The entry text: the caption, a tab and the accelerator's text when the
  // item's class has one and no tray menu is open; null without a caption.
  CSPtr GetCaptionMenu(CMenuItemDescrBase* item);

  uint32_t Serial() const { return m_nSerial; }

  // The count of open tray menus: while it is up, captions carry no
  // accelerator text.
  static void IncrementOpenMenuCount();
  static void DecrementOpenMenuCount();
  static int32_t OpenMenuCount();
  // A tray menu open for the guard's life, however its build ends.
  class OpenTrayMenu {
   public:
    OpenTrayMenu() { IncrementOpenMenuCount(); }
    ~OpenTrayMenu() { DecrementOpenMenuCount(); }
    OpenTrayMenu(const OpenTrayMenu&) = delete;
    OpenTrayMenu& operator=(const OpenTrayMenu&) = delete;
  };

 private:
  CTTPtr<CMenuItemPopup> m_MenuItemDescriptionsPtr;
  // Identifier to item, weakly: the tree above holds the items.
  std::vector<std::pair<uint32_t, CWPtr>> m_MenuIDToItemMap;
  uint32_t m_nFirstMenuID = 0;
  uint32_t m_nLastMenuID = 0;
  uint32_t m_nNextMenuID = 0;
  bool m_bRangeUsedUp = false;
  uint32_t m_nSerial = 0;
  DaValue m_MenuItemCharacteristics;
};

// The model as the page draws it: the menu's serial and its entries; a
// drop-down names the entry of the menu bar it opens below.
std::string PageMenuModel(const std::vector<qv::MenuEntry>& menu, uint32_t serial,
                          int barEntry = -1);

inline constexpr std::string_view kShimPopupMenu = "__quelvarPopupMenu";
inline constexpr std::string_view kShimMenuBar = "__quelvarMenuBar";
// The page's word that a drop-down of its menu bar opens, with the entry's index.
inline constexpr std::string_view kShimMenuBarOpen = "__quelvarMenuBarOpen";

// Shows the model in the page and waits for the choice: the chosen
// identifier, 0 for none.
uint32_t ShowPopupMenuInPage(const qv::PageCaller& call, const std::string& model);

// A command chosen from a popup menu: runs on the popup menu the program
// keeps, when it is still the menu of the serial, and clears it. False when
// no such menu is kept.
bool RunPopupMenuCommand(uint32_t id, uint32_t serial);

// The root the builder fills for the key and the object; null when it
// builds nothing.
CTTPtr<CMenuItemPopup> BuildMenuByKey(CFunc* window, const CID& menuKey, CFunc* object,
                                      CFunc* second);
// A new menu of the range, the one whose commands the popup menus run from
// now on.
CTTPtr<CWinMenu> InstallPopupMenu(uint32_t first, uint32_t last);

// The object's menu at the mouse over the handle's window; false when the
// builder gives nothing or nothing can be shown.
bool ShowContextMenuForObject(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender);
// The same once the loop turns: a page that asks for a menu waits in its
// call and could draw none, let alone wait for the user's choice. Nothing
// happens when the handle or the object has gone by then.
void ShowContextMenuLater(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender);

