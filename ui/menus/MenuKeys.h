// The menu keys and the window commands of the menus: one vocabulary, used by
// the builders, the windows and their pages. Job commands are in
// engine/job/JobKeys.h, button keys in messages/MessageKeys.h.
#pragma once

#include <cstdint>

#include "framework/core/CID.h"

// The popup menu on screen, until its command has run or the next one replaces it.
inline constexpr CID C_CWinMenu_Popup("C_CWinMenu_Popup");

inline constexpr CID MENU_PROFILE_WINDOW("MENU_PROFILE_WINDOW");
inline constexpr CID MENU_SYSTEM_TRAY("MENU_SYSTEM_TRAY");
inline constexpr CID MENU_FILE_POPUP("MENU_FILE_POPUP");
inline constexpr CID MENU_EDIT_POPUP("MENU_EDIT_POPUP");
inline constexpr CID MENU_VIEW_POPUP("MENU_VIEW_POPUP");
inline constexpr CID MENU_ASSOCIATION_POPUP("MENU_ASSOCIATION_POPUP");
inline constexpr CID MENU_LANGUAGE_POPUP("MENU_LANGUAGE_POPUP");
inline constexpr CID MENU_HELP_POPUP("MENU_HELP_POPUP");
inline constexpr CID MENU_IMPORTANT_MESSAGE("MENU_IMPORTANT_MESSAGE");
inline constexpr CID MENU_FILTER_POPUP("MENU_FILTER_POPUP");
inline constexpr CID MENU_FILTERS_POPUP("MENU_FILTERS_POPUP");
inline constexpr CID MENU_ADD_JOB_TO_GROUP_POPUP("MENU_ADD_JOB_TO_GROUP_POPUP");
inline constexpr CID MENU_GROUPS_POPUP("MENU_GROUPS_POPUP");
inline constexpr CID MENU_ADD_ERROR_GROUP_POPUP("MENU_ADD_ERROR_GROUP_POPUP");

// Window commands the profile window answers itself.
inline constexpr CID MENU_LANGUAGE("MENU_LANGUAGE");
inline constexpr CID MENU_SKIN("MENU_SKIN");
inline constexpr CID COMMAND_REFRESH("COMMAND_REFRESH");

// The ranges of command identifiers: popups (tray, context menus) and the
// profile window's menu bar with its drop-downs.
inline constexpr uint32_t kFirstPopupMenuID = 10000;
inline constexpr uint32_t kLastPopupMenuID = 10999;
inline constexpr uint32_t kFirstMenuBarID = 11000;
inline constexpr uint32_t kLastMenuBarID = 11999;
