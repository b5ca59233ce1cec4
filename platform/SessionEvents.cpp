/*
 * Turns D-Bus signals into callbacks for the end of the session and for changed regional settings.
 * Register sends a request and returns; its reply brings the client's object path, and only then
 * does the client subscribe to the signals sent from that path. Each signal runs a handler and,
 * where the protocol wants it, an answer goes back. Both classes hand `this` to the bus, so their
 * slots must be released before the object goes; the destructors see to it.
 */
#include "platform/SessionEvents.h"

#include <systemd/sd-bus.h>

#include <cstdlib>

#include "platform/Text.h"

namespace qv {
namespace {

constexpr const char* kManager = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";

}  // namespace

struct SessionManagerClient::Calls {
  static SessionManagerClient& Of(void* userdata) {
    return *static_cast<SessionManagerClient*>(userdata);
  }

  // Called for both QueryEndSession and EndSession; a reason goes along only with a refusal.
  static void Answer(SessionManagerClient& client, bool mayEnd) {
    sd_bus_call_method_async(client.bus_.Handle(), nullptr, kManager, client.clientPath_.c_str(),
                             kClientInterface, "EndSessionResponse", nullptr, nullptr, "bs", mayEnd,
                             mayEnd ? "" : "The program is busy");
    client.bus_.Rearm();
  }

  static int Signal(sd_bus_message* signal, void* userdata, sd_bus_error*) {
    SessionManagerClient& client = Of(userdata);
    const std::string_view member = sd_bus_message_get_member(signal);
    if (member == "QueryEndSession") {
      // The handler is copied because it may call Register, which replaces handlers_ while the
      // callable is still running. Without a handler the session may end.
      const auto query = client.handlers_.queryEnd;
      Answer(client, !query || query());
    } else if (member == "EndSession" || member == "Stop") {
      if (const auto end = client.handlers_.end) end();
      // Stop runs the same handler but gets no answer.
      if (member == "EndSession") Answer(client, true);
    }
    return 0;
  }

  static int Registered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    SessionManagerClient& client = Of(userdata);
    // The reply has come, so the slot is dropped and set to null, which keeps Unregister from
    // releasing it again.
    client.registerSlot_ = sd_bus_slot_unref(client.registerSlot_);
    const char* path = nullptr;
    if (sd_bus_message_is_method_error(reply, nullptr) ||
        sd_bus_message_read(reply, "o", &path) < 0)
      return 0;
    // The text belongs to the message, so it is copied; from here on IsRegistered is true.
    client.clientPath_ = path;
    // The path limits the match to signals meant for this client. No member is named, so Signal
    // gets all signals of the interface and ignores those it does not know.
    const std::string rule = Concatenated("type='signal',interface='", kClientInterface, "',path='",
                                          client.clientPath_, "'");
    if (sd_bus_add_match(client.bus_.Handle(), &client.signalSlot_, rule.c_str(), Signal, &client) <
        0)
      client.signalSlot_ = nullptr;
    client.bus_.Rearm();
    return 0;
  }
};

SessionManagerClient::SessionManagerClient(BusConnection& sessionBus) : bus_(sessionBus) {}

SessionManagerClient::~SessionManagerClient() { Unregister(); }

bool SessionManagerClient::Register(const std::string& appId, Handlers handlers) {
  // Ends an earlier registration first, so a repeated call does not leave two.
  Unregister();
  if (!bus_.Handle()) return false;
  handlers_ = std::move(handlers);
  // The session manager hands the identifier to the programs it starts.
  const char* startupId = std::getenv("DESKTOP_AUTOSTART_ID");
  const int result = sd_bus_call_method_async(bus_.Handle(), &registerSlot_, kManager, kManagerPath,
                                              kManager, "RegisterClient", Calls::Registered, this,
                                              "ss", appId.c_str(), startupId ? startupId : "");
  bus_.Rearm();
  // True means only that the request was queued; a refusal shows later as IsRegistered staying
  // false.
  return result >= 0;
}

void SessionManagerClient::Unregister() {
  // Dropping the slots first cancels a pending reply and the match, so neither callback can run
  // with this object any more.
  registerSlot_ = sd_bus_slot_unref(registerSlot_);
  signalSlot_ = sd_bus_slot_unref(signalSlot_);
  if (!clientPath_.empty() && bus_.Handle()) {
    sd_bus_call_method_async(bus_.Handle(), nullptr, kManager, kManagerPath, kManager,
                             "UnregisterClient", nullptr, nullptr, "o", clientPath_.c_str());
    bus_.Rearm();
  }
  clientPath_.clear();
}

struct LocaleWatch::Calls {
  static int Changed(sd_bus_message*, void* userdata, sd_bus_error*) {
    // The copy lets the callback call Stop, which clears changed_, while it is running.
    if (const auto changed = static_cast<LocaleWatch*>(userdata)->changed_) changed();
    return 0;
  }
};

LocaleWatch::LocaleWatch(BusConnection& systemBus) : bus_(systemBus) {}

LocaleWatch::~LocaleWatch() { Stop(); }

bool LocaleWatch::Start(std::function<void()> changed) {
  Stop();
  if (!bus_.Handle()) return false;
  changed_ = std::move(changed);
  // The first argument of PropertiesChanged is the interface whose properties changed, so arg0
  // keeps out changes to others on the same object.
  const int result = sd_bus_add_match(
      bus_.Handle(), &slot_,
      "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
      "path='/org/freedesktop/locale1',arg0='org.freedesktop.locale1'",
      Calls::Changed, this);
  if (result < 0) slot_ = nullptr;
  return result >= 0;
}

void LocaleWatch::Stop() {
  slot_ = sd_bus_slot_unref(slot_);
  changed_ = nullptr;
}

}  // namespace qv
