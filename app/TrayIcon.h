// CTrayIcon: the application's icon in the desktop's tray, the global object
// "C_CTrayIcon" (the part of the main window that owns the icon's record):
// the picture and tooltip last put into the record, whether the icon is
// shown, the target of a click on a bubble, the tray menu, and the handler
// that follows the profile's state. On the session bus it is a
// StatusNotifierItem with its menu, bubbles are desktop notifications; the
// icon's clicks, a click on a bubble and the menu's commands come back to the
// main window as messages 0x8001 (513, 516, 1029) and WM_COMMAND.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/TrayIconHandler.h"
#include "framework/core/StdFunc.h"
#include "platform/DbusMenu.h"
#include "platform/DesktopNotifications.h"
#include "platform/StatusNotifierItem.h"
#include "ui/menus/WinMenu.h"

class CTrayIcon : public CStdFunc {
  QV_DECLARE_CLASS(CTrayIcon, CStdFunc)
 public:
  static constexpr size_t kToolTipUnits = 127;
  static constexpr size_t kBalloonTitleUnits = 63;
  static constexpr size_t kBalloonTextUnits = 255;
  static constexpr int32_t kBalloonTimeout = 10'000;  // milliseconds
  static constexpr int kInfoBalloon = 1;
  static constexpr int kWarningBalloon = 2;

  CTrayIcon();
  ~CTrayIcon() override;
  void UnregisterObjectID() override;

  // Keeps the application settings, brings the autostart entry in step with
  // "StartOnUserLogin" and follows the option, sets the file-manager option
  // from the extension's registration, shows the icon and starts the handler.
  bool InitializeSystemTray();
  // Adds the icon to the tray (or sends the record again when it is shown);
  // false removes it.
  void ShowTrayIcon(bool show);
  // Puts the picture and the hint's tooltip into the record and, with `send`,
  // shows them; 0 when the icon is not shown, else 1.
  int SetTrayIcon(CTrayIconHandler::Icon icon, const CID& hint, bool send);
  // A bubble for ten seconds; a click on it invokes the key on the target.
  void ShowBalloon(CFunc* target, const CID& key, const std::string& title, const std::string& text,
                   int kind);

  // The main window's handling of a click on a bubble (message 0x8001, 1029).
  void OnBalloonUserClick();
  // Runs a command of the tray menu on the menu of the layout the tray was
  // given; false when the serial names another menu.
  bool RunMenuCommand(uint32_t id, uint32_t serial);

  bool IsIconShown() const { return m_bIconShown != 0; }
  const CTrayIconHandler::Icon& Icon() const { return m_pIcon; }
  const std::string& ToolTip() const { return m_StrToolTip; }
  CTrayIconHandler& Handler() { return m_Handler; }
  qv::StatusNotifierItem* Item() const { return m_pItem.get(); }

  // The pictures of the tray icon below the installation folder.
  static std::string IconFolder();

 private:
  void SendRecord();
  // Builds the tray menu anew and gives the tray its layout.
  void LayOutMenu();

  CSPtr m_spSettings;
  CSPtr m_spBuses;
  std::unique_ptr<qv::StatusNotifierItem> m_pItem;
  std::unique_ptr<qv::DbusMenu> m_pMenu;
  std::unique_ptr<qv::DesktopNotifications> m_pNotifications;
  int32_t m_bIconShown = 0;
  CTrayIconHandler::Icon m_pIcon;
  std::string m_StrToolTip;
  bool m_bToolTipChanged = false;
  CWPtr m_wpBalloonTarget;
  CID m_cidBalloonKey = NullCID;
  CSPtr m_spStartOnLoginCallback;
  CTTPtr<CWinMenu> m_spMenuCommands;
  CTrayIconHandler m_Handler;
};
