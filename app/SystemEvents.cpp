/*
 * Sorts the messages posted to the main window by id and passes each to what deals with it: clicks
 * to the profile services or the tray icon, mounts to OnDriveChange, folder changes to the folder
 * notificator, commands to the menu of their serial. The handlers look services up with
 * FindGlobalObject and skip those that are absent, while InitializeSystemServices obtains them
 * beforehand. No state is kept here.
 */
#include "app/SystemEvents.h"

#include "app/DeviceManager.h"
#include "app/FolderNotificatorManager.h"
#include "app/HookManager.h"
#include "app/MainWindowMessages.h"
#include "app/ProfileServices.h"
#include "app/SessionEvents.h"
#include "app/TrayIcon.h"
#include "framework/core/Globals.h"

namespace qv {
namespace {

void HandleTrayEvent(uint64_t event) {
  if (event == kTrayLeftButtonDown) {
    ProfileServices().ShowProfile();
  } else if (event == kTrayBalloonUserClick) {
    if (CTrayIcon* tray = FindGlobalObject<CTrayIcon>()) tray->OnBalloonUserClick();
  }
}

// A command of the tray menu or of a popup menu, with the serial of the
// menu it was chosen from; false when no menu of the serial is kept.
bool OnMenuCommandRange(uint32_t id, uint32_t serial) {
  // An id outside the popup range is turned down before any menu is asked, so the message counts
  // as not handled.
  if (id < kFirstPopupMenuID || id > kLastPopupMenuID) return false;
  CTrayIcon* tray = FindGlobalObject<CTrayIcon>();
  // The popup menus are tried only when there is no tray icon or its current menu has another
  // serial.
  return (tray && tray->RunMenuCommand(id, serial)) || RunPopupMenuCommand(id, serial);
}

}  // namespace

void InitializeSystemServices() {
  // The check keeps a second call from starting the drive notifications twice.
  if (CDeviceManager* devices = ObtainGlobalObject<CDeviceManager>();
      devices && !devices->HasDriveNotifications())
    devices->StartDriveNotifications();
  ObtainGlobalObject<CFolderNotificatorManager>();
  ObtainGlobalObject<CHookManager>();
  if (CSessionEvents* session = ObtainGlobalObject<CSessionEvents>()) session->Start();
}

bool HandleSystemEventMessage(const Message& message) {
  switch (message.id) {
    case kTrayIconMessage:
      HandleTrayEvent(message.lParam);
      return true;
    case kDriveNotifyMessage:
      // With nothing to take, the message still counts as handled, since its id has no other use
      // here.
      if (const auto notification = TakeShellNotification(message.wParam)) {
        if (notification->event == kDriveRemovedEvent) OnDriveChange(false, notification->path);
        if (notification->event == kDriveAddedEvent) OnDriveChange(true, notification->path);
      }
      return true;
    case kFolderNotifyMessage:
      if (const auto notification = TakeShellNotification(message.wParam)) {
        if (auto* folders = FindGlobalObject<CFolderNotificatorManager>())
          folders->Notify(notification->path, true);
      }
      return true;
    case kCommandMessage:
      return OnMenuCommandRange(static_cast<uint32_t>(message.wParam),
                                static_cast<uint32_t>(message.lParam));
    default:
      return false;
  }
}

}  // namespace qv
