// CToolBarEx: the profile frame's toolbar, whose buttons are menu items.
// The buttons come from the settings' "ToolbarCollection" (an item's class
// key per child, the null key a separator); the customise dialog, drawn by
// the page, offers the toolbar items not on it and writes the collection back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "ui/menus/MenuItemDescrBase.h"

class CToolBarEx {
 public:
  static constexpr int kMaxButtons = 54;
  static constexpr int kMaxEntries = 55;  // buttons and offered items together
  static constexpr int kFirstCommand = 12000;
  static constexpr int kLastCommand = 12055;
  // The icons a separator's place shows.
  static constexpr int32_t kSeparatorIcon = 362;

  struct Button {
    int command = 0;  // 0 for a separator
    int image = -1;   // the button's place in the image lists
    int text = -1;    // its text among the toolbar's strings; -1 for none
    bool enabled = false;
  };
  // An icon of the image lists: the item's icon identifier and which of its
  // three pictures.
  struct Image {
    int32_t icon = 0;
    int state = 0;  // 0 normal, 1 hot, 2 disabled
  };

  // Builds the buttons from "ToolbarCollection"; false without settings or
  // when an item cannot be made.
  bool SetUpButtons();
  // 32-pixel icons on 40-pixel buttons when large, else 16 on 24.
  void SetButtonSizes(bool large);
  void UpdateAvailableItemsList();
  void UpdateButtonsEnabled();
  // The item of a button's or offered item's command; null for none.
  CMenuItemDescrBase* FindItemByCommand(int command) const;

  // The customise dialog.
  void OnInitCustomize();
  bool OnQueryInsert() const { return true; }
  bool OnQueryDelete() const { return m_bCustomizing != 0; }
  // The index-th entry the dialog lists: the buttons, then the offered
  // items; none past them.
  std::optional<Button> GetButtonInfo(int index) const;
  // The dialog closed with these buttons on the toolbar (0 a separator):
  // they become "ToolbarCollection".
  void OnToolBarEndAdjust(const std::vector<int>& commands);
  void OnToolBarReset();
  std::string ToolTip(int command) const;

  // A button was pressed: its item runs when enabled; a disabled one makes
  // the buttons' states be read again.
  void OnCommand(int command);

  const std::vector<Button>& Buttons() const { return m_Buttons; }
  const std::vector<std::string>& Strings() const { return m_Strings; }
  const std::vector<Image>& Images(int state) const { return m_Images[static_cast<size_t>(state)]; }
  int IconSize() const { return m_nIconSize; }
  int ButtonSize() const { return m_nIconSize + 8; }
  int ButtonCount() const { return m_nButtonCount; }
  size_t OfferedCount() const { return m_AvailableItemsPtr.size(); }

  // The items of the buttons, in order; null for a separator.
  std::vector<CTTPtr<CMenuItemDescrBase>> m_ButtonItemsPtr;
  // The items the customise dialog offers besides.
  std::vector<CTTPtr<CMenuItemDescrBase>> m_AvailableItemsPtr;
  std::array<int32_t, kMaxEntries> m_aStringIndex{};
  int32_t m_bCustomizing = 0;
  int m_nSavedButtonCount = 0;

 private:
  static std::string ButtonText(CMenuItemDescrBase* item);
  int AddString(const std::string& text);
  void AddIcons(int32_t icon);

  std::vector<Button> m_Buttons;
  std::vector<Button> m_SavedButtons;
  std::vector<std::string> m_Strings;
  std::array<std::vector<Image>, 3> m_Images;
  int m_nIconSize = 16;
  int m_nButtonCount = 0;
};
