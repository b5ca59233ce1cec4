// What the desktop tells a running program about the user's session: the
// session manager asking whether the session may end and telling that it
// ends (org.gnome.SessionManager's client protocol on the session bus), and
// the machine's regional settings changing (org.freedesktop.locale1 on the
// system bus).
#pragma once

#include <functional>
#include <string>

#include "platform/BusConnection.h"

struct sd_bus_slot;

namespace qv {

class SessionManagerClient {
 public:
  struct Handlers {
    // Whether the session may end now.
    std::function<bool()> queryEnd;
    // The session ends.
    std::function<void()> end;
  };

  explicit SessionManagerClient(BusConnection& sessionBus);
  ~SessionManagerClient();
  SessionManagerClient(const SessionManagerClient&) = delete;
  SessionManagerClient& operator=(const SessionManagerClient&) = delete;

  // Asks the session manager, when there is one, to take the program among
  // its clients; the answer comes later. False without a bus.
  bool Register(const std::string& appId, Handlers handlers);
  void Unregister();
  // The session manager took the program.
  bool IsRegistered() const { return !clientPath_.empty(); }

 private:
  struct Calls;

  BusConnection& bus_;
  Handlers handlers_;
  std::string clientPath_;
  sd_bus_slot* registerSlot_ = nullptr;
  sd_bus_slot* signalSlot_ = nullptr;
};

class LocaleWatch {
 public:
  explicit LocaleWatch(BusConnection& systemBus);
  ~LocaleWatch();
  LocaleWatch(const LocaleWatch&) = delete;
  LocaleWatch& operator=(const LocaleWatch&) = delete;

  bool Start(std::function<void()> changed);
  void Stop();

 private:
  struct Calls;

  BusConnection& bus_;
  std::function<void()> changed_;
  sd_bus_slot* slot_ = nullptr;
};

}  // namespace qv
