// Menus in their least form: an item list (CMenuItemPopup), the builder that
// fills one for a menu key (CCreateMenuItemByObject) and the drawn menu
// (CWinMenu), which gives its entries command identifiers of its range and
// carries out the one the user chose. The owner's page draws the menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "ui/MenuItemDescrBase.h"
#include "ui/PageFolderPicker.h"

class CDAHtmlFrameWnd;

inline constexpr CID C_CWinMenu_Popup("C_CWinMenu_Popup");
inline constexpr CID MENU_PROFILE_WINDOW("MENU_PROFILE_WINDOW");
inline constexpr CID MENU_VIEW_POPUP("MENU_VIEW_POPUP");
inline constexpr CID MENU_HELP_POPUP("MENU_HELP_POPUP");

// A list of menu items; as an item itself, a drop-down with a caption.
class CMenuItemPopup : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemPopup, CMenuItemDescrBase)
 public:
  std::string Caption() override { return m_strCaption; }
  void ExecuteImpl() override {}
  void Add(CTTPtr<CMenuItemDescrBase> item) { m_Items.push_back(std::move(item)); }
  // Adds a new item of the class; false when none can be made.
  bool AddByClassKey(const CID& itemClass);

  std::vector<CTTPtr<CMenuItemDescrBase>> m_Items;  // null entries are separators
  std::string m_strCaption;
};

class CCreateMenuItemByObject : public CStdFunc {
  QV_DECLARE_CLASS(CCreateMenuItemByObject, CStdFunc)
 public:
  // Fills `items` for the menu key; false when it has nothing to show. The
  // menu bar of the profile window and its view and help drop-downs are
  // built; of the items that belong to an object (the null key), a job's
  // find and options items.
  bool CreateMenuByKey(const CWPtr& handle, const CID& menuKey, CFunc* object, CFunc* sender,
                       CMenuItemPopup& items);
};

class CWinMenu : public CStdFunc {
  QV_DECLARE_CLASS(CWinMenu, CStdFunc)
 public:
  // Settable once.
  bool SetMenuIDRange(int first, int last);
  // Shows the items at the mouse in the owner's page and carries out the
  // chosen one; false when nothing was chosen or no page can show it.
  bool TrackPopupMenuAtCursor(CMenuItemPopup& items, CDAHtmlFrameWnd* owner);
  // The menu's model as the page draws it, numbering the items from the
  // range's first identifier.
  std::string MenuModel(CMenuItemPopup& items);
  // Runs the item of the command when visible and enabled; false when no
  // item has it.
  bool ExecuteMenuCommand(int command);

 private:
  void AppendItems(CMenuItemPopup& items, std::string& json);

  int m_nFirst = 0;
  int m_nLast = -1;
  bool m_bRangeSet = false;
  std::vector<CTTPtr<CMenuItemDescrBase>> m_Commands;  // by identifier, from the first
};

inline constexpr std::string_view kShimPopupMenu = "__quelvarPopupMenu";

// Shows the model in the page and waits for the choice: the chosen
// identifier, 0 for none.
int ShowPopupMenuInPage(const qv::PageCaller& call, const std::string& model);

// The object's menu at the mouse over the handle's window; false when the
// builder gives nothing or nothing can be shown.
bool ShowContextMenuForObject(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender);
// The same once the loop turns: a page that asks for a menu waits in its
// call and could draw none, let alone wait for the user's choice. Nothing
// happens when the handle or the object has gone by then.
void ShowContextMenuLater(CFunc* handle, const CID& menuKey, CFunc* object, CFunc* sender);

// The menu bar's items.
class CMenuItemAbout : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemAbout, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  std::string Caption() override;
  void ExecuteImpl() override;
};

// Shows or hides the profile window's toolbar ("ShowToolBarInProfile").
class CMenuItemShowToolbar : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemShowToolbar, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  std::string Caption() override;
  void ExecuteImpl() override;
};

// Opens the toolbar's customise dialog while the toolbar shows. The
// profile frame, which owns the toolbar, installs the opening.
void InstallToolbarCustomiser(std::function<void()> customise);

class CMenuItemCustomizeToolbar : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemCustomizeToolbar, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  std::string Caption() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};
