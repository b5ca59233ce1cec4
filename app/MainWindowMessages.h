// The messages the system's events send to the application's main window, and
// the way they reach it. Until the main window is in place they are posted to
// the message loop's queue, whose message handler stands in for its window
// procedure; a message "sent" there counts as not handled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

inline constexpr uint32_t kQueryEndSessionMessage = 0x0011;
inline constexpr uint32_t kEndSessionMessage = 0x0016;
inline constexpr uint32_t kSettingChangeMessage = 0x001A;
inline constexpr uint32_t kCommandMessage = 0x0111;
// lParam: the mouse or balloon event below.
inline constexpr uint32_t kTrayIconMessage = 0x8001;
// wParam: a notification handle (TakeShellNotification); lParam: the sender.
inline constexpr uint32_t kDriveNotifyMessage = 0x8003;
inline constexpr uint32_t kFolderNotifyMessage = 0x8004;

inline constexpr uint64_t kTrayLeftButtonDown = 513;
inline constexpr uint64_t kTrayRightButtonDown = 516;
inline constexpr uint64_t kTrayBalloonUserClick = 1029;

inline constexpr uint32_t kDriveRemovedEvent = 0x80;
inline constexpr uint32_t kDriveAddedEvent = 0x100;

// The section name WM_SETTINGCHANGE carries in lParam for the regional settings.
inline constexpr char kIntlSection[] = "intl";

// How messages reach the main window; the main window installs its own.
class IMainWindowTarget {
 public:
  virtual ~IMainWindowTarget() = default;
  virtual void Post(uint32_t id, uint64_t wParam, uint64_t lParam) = 0;
  // Handles the message now; its result, or nothing when it was not handled.
  virtual std::optional<int64_t> Send(uint32_t id, uint64_t wParam, uint64_t lParam) = 0;
};

// Null restores the message loop's queue. Answers the target installed before.
IMainWindowTarget* SetMainWindowTarget(IMainWindowTarget* target);
void PostMainWindowMessage(uint32_t id, uint64_t wParam = 0, uint64_t lParam = 0);
std::optional<int64_t> SendMainWindowMessage(uint32_t id, uint64_t wParam = 0, uint64_t lParam = 0);

// A drive or folder notification: its event and the path it is about. The
// message carries a handle; the window takes the notification with it, once.
struct ShellNotification {
  uint32_t event = 0;
  std::string path;
};
void PostShellNotification(uint32_t message, uint32_t event, std::string path);
std::optional<ShellNotification> TakeShellNotification(uint64_t handle);

}  // namespace qv
