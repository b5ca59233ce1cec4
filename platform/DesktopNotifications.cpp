/*
 * Sends notification bubbles over the session bus without waiting for the server, and reports
 * clicks on them. Show queues a call and keeps its slot in pending_; the reply arrives in Shown,
 * which records the server's number in sent_. That list serves twice: its newest number is the
 * bubble the next one replaces, and a click signal counts only if its number is in it.
 */
#include "platform/DesktopNotifications.h"

#include <systemd/sd-bus.h>

#include <algorithm>

namespace qv {
namespace {

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr size_t kRememberedBubbles = 16;

}  // namespace

struct DesktopNotifications::Calls {
  static DesktopNotifications& Of(void* userdata) {
    return *static_cast<DesktopNotifications*>(userdata);
  }

  // Any client may send this signal; only the numbers the server gave our
  // bubbles count.
  static int ActionInvoked(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    uint32_t id = 0;
    const char* action = nullptr;
    if (sd_bus_message_read(signal, "us", &id, &action) < 0) return 0;
    DesktopNotifications& notifications = Of(userdata);
    const auto& sent = notifications.sent_;
    if (std::string_view(action) != "default" ||
        std::find(sent.begin(), sent.end(), id) == sent.end())
      return 0;
    // Calls a copy, because the handler may call Stop, which clears clicked_ while it would still
    // be running.
    if (const auto clicked = notifications.clicked_) clicked();
    return 0;
  }

  static int Shown(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    DesktopNotifications& notifications = Of(userdata);
    sd_bus_slot* slot = sd_bus_get_current_slot(sd_bus_message_get_bus(reply));
    // The slot leaves pending_ before its reference is dropped, so that Stop cannot release it a
    // second time.
    std::erase(notifications.pending_, slot);
    sd_bus_slot_unref(slot);
    uint32_t id = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "u", &id) < 0)
      return 0;
    notifications.sent_.push_back(id);
    // Drops the oldest number: the 17th pushes out the first.
    if (notifications.sent_.size() > kRememberedBubbles) notifications.sent_.pop_front();
    return 0;
  }
};

DesktopNotifications::DesktopNotifications(BusConnection& bus) : bus_(bus) {}

DesktopNotifications::~DesktopNotifications() { Stop(); }

bool DesktopNotifications::Start(std::function<void()> clicked) {
  Stop();
  if (!bus_.Handle()) return false;
  clicked_ = std::move(clicked);
  const int result = sd_bus_add_match(
      bus_.Handle(), &actionSlot_,
      "type='signal',interface='org.freedesktop.Notifications',member='ActionInvoked',"
      "path='/org/freedesktop/Notifications'",
      Calls::ActionInvoked, this);
  // Left null, so that Stop has nothing to release.
  if (result < 0) actionSlot_ = nullptr;
  return result >= 0;
}

void DesktopNotifications::Stop() {
  actionSlot_ = sd_bus_slot_unref(actionSlot_);
  // Dropping the slots cancels the calls still waiting, so no reply reaches this object after it
  // is gone.
  for (sd_bus_slot* slot : pending_) sd_bus_slot_unref(slot);
  pending_.clear();
  clicked_ = nullptr;
}

void DesktopNotifications::Show(const std::string& appName, const std::string& icon,
                                const std::string& summary, const std::string& body,
                                int32_t timeoutMilliseconds, Urgency urgency) {
  sd_bus* bus = bus_.Handle();
  if (!bus) return;
  sd_bus_message* call = nullptr;
  // 0 asks for a new bubble. A bubble whose reply is still due is not in sent_ yet, so a second
  // Show in quick succession replaces the one before it, if any.
  const uint32_t replaces = sent_.empty() ? 0 : sent_.back();
  int result = sd_bus_message_new_method_call(bus, &call, kServer, kServerPath, kServer, "Notify");
  if (result >= 0)
    result = sd_bus_message_append(call, "susssas", appName.c_str(), replaces, icon.c_str(),
                                   summary.c_str(), body.c_str(), 2, "default", "");
  // The arguments go in two steps, each skipped once an earlier one failed; here one hint, the
  // urgency as a byte, then the time-out.
  if (result >= 0)
    result = sd_bus_message_append(call, "a{sv}i", 1, "urgency", "y", static_cast<uint8_t>(urgency),
                                   timeoutMilliseconds);
  sd_bus_slot* slot = nullptr;
  if (result >= 0 && sd_bus_call_async(bus, &slot, call, Calls::Shown, this, 0) >= 0)
    pending_.push_back(slot);
  // The queued call holds its own reference to the message; this releases ours, also after a
  // failure.
  sd_bus_message_unref(call);
  bus_.Rearm();
}

}  // namespace qv
