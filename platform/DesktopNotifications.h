// The desktop's notification bubbles (org.freedesktop.Notifications on the
// session bus). A new bubble replaces the one shown before; a click on one
// (its "default" action) is reported for the bubbles sent from here only.
// Without a notification server nothing is shown.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/BusConnection.h"

struct sd_bus_slot;

namespace qv {

class DesktopNotifications {
 public:
  enum class Urgency : uint8_t { kLow = 0, kNormal = 1, kCritical = 2 };

  explicit DesktopNotifications(BusConnection& bus);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Listens for clicks; false without a bus.
  bool Start(std::function<void()> clicked);
  void Stop();

  // Sends the bubble and returns at once; it stays for the time-out.
  void Show(const std::string& appName, const std::string& icon, const std::string& summary,
            const std::string& body, int32_t timeoutMilliseconds, Urgency urgency);

 private:
  struct Calls;

  BusConnection& bus_;
  std::function<void()> clicked_;
  // The server's numbers of the bubbles sent, the newest last.
  std::deque<uint32_t> sent_;
  sd_bus_slot* actionSlot_ = nullptr;
  std::vector<sd_bus_slot*> pending_;  // bubbles whose number has not come yet
};

}  // namespace qv
