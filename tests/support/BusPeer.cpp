#include "tests/support/BusPeer.h"

#include <systemd/sd-bus.h>

namespace qv::test {

struct BusPeer::Calls {
  static BusPeer& Of(void* userdata) { return *static_cast<BusPeer*>(userdata); }

  static int Register(sd_bus_message* call, void* userdata, sd_bus_error*) {
    const char* service = nullptr;
    if (const int result = sd_bus_message_read(call, "s", &service); result < 0) return result;
    BusPeer& peer = Of(userdata);
    {
      const std::lock_guard lock(peer.mutex_);
      peer.items_.push_back(service);
    }
    return sd_bus_reply_method_return(call, "");
  }

  static int Notify(sd_bus_message* call, void* userdata, sd_bus_error*) {
    Notification note;
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    int result = sd_bus_message_read(call, "susss", &app, &note.replaces, &icon, &summary, &body);
    if (result < 0) return result;
    note.appName = app;
    note.icon = icon;
    note.summary = summary;
    note.body = body;
    char** actions = nullptr;
    if ((result = sd_bus_message_read_strv(call, &actions)) < 0) return result;
    for (char** action = actions; action && *action; ++action) {
      note.actions.push_back(*action);
      free(*action);
    }
    free(actions);
    if ((result = sd_bus_message_skip(call, "a{sv}")) < 0 ||
        (result = sd_bus_message_read(call, "i", &note.timeout)) < 0)
      return result;
    BusPeer& peer = Of(userdata);
    {
      const std::lock_guard lock(peer.mutex_);
      note.id = static_cast<uint32_t>(peer.notifications_.size()) + 41;
      peer.notifications_.push_back(note);
    }
    return sd_bus_reply_method_return(call, "u", note.id);
  }

  static int RegisterClient(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "o", kClientPath);
  }

  static int EndSessionResponse(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int mayEnd = 0;
    const char* reason = nullptr;
    if (const int result = sd_bus_message_read(call, "bs", &mayEnd, &reason); result < 0)
      return result;
    BusPeer& peer = Of(userdata);
    {
      const std::lock_guard lock(peer.mutex_);
      peer.answers_.push_back({mayEnd != 0, reason});
    }
    return sd_bus_reply_method_return(call, "");
  }

  static int Empty(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "");
  }

  static const sd_bus_vtable* Watcher() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", Register, 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
  static const sd_bus_vtable* Server() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
  static const sd_bus_vtable* Manager() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterClient", "ss", "o", RegisterClient, 0),
        SD_BUS_METHOD("UnregisterClient", "o", "", Empty, 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
  static const sd_bus_vtable* Client() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("EndSessionResponse", "bs", "", EndSessionResponse, 0),
        SD_BUS_SIGNAL("QueryEndSession", "u", 0),
        SD_BUS_SIGNAL("EndSession", "u", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
};

BusPeer::BusPeer(const std::string& address) {
  if (sd_bus_new(&bus_) < 0) return;
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0) {
    sd_bus_unref(bus_);
    bus_ = nullptr;
    return;
  }
  thread_ = std::thread([this] {
    for (;;) {
      std::vector<std::packaged_task<void(sd_bus*)>> work;
      {
        const std::lock_guard lock(mutex_);
        if (stop_) return;
        work.swap(work_);
      }
      for (auto& task : work) task(bus_);
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      sd_bus_wait(bus_, 10'000);
    }
  });
}

BusPeer::~BusPeer() {
  if (!bus_) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  thread_.join();
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus_);
}

std::future<void> BusPeer::Run(std::function<void(sd_bus*)> work) {
  std::packaged_task<void(sd_bus*)> task(std::move(work));
  std::future<void> done = task.get_future();
  const std::lock_guard lock(mutex_);
  work_.push_back(std::move(task));
  return done;
}

bool BusPeer::Serve(const char* name, const char* path, const void* table) {
  bool served = false;
  Run([&](sd_bus* bus) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, path, name, static_cast<const sd_bus_vtable*>(table),
                                 this) < 0)
      return;
    slots_.push_back(slot);
    served = sd_bus_request_name(bus, name, 0) >= 0;
  }).wait();
  return served;
}

bool BusPeer::ServeWatcher() {
  return Serve("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", Calls::Watcher());
}

bool BusPeer::ServeNotifications() {
  return Serve("org.freedesktop.Notifications", "/org/freedesktop/Notifications", Calls::Server());
}

bool BusPeer::ServeSessionManager() {
  bool served = Serve("org.gnome.SessionManager", "/org/gnome/SessionManager", Calls::Manager());
  Run([&](sd_bus* bus) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, kClientPath, "org.gnome.SessionManager.ClientPrivate",
                                 Calls::Client(), this) < 0) {
      served = false;
      return;
    }
    slots_.push_back(slot);
  }).wait();
  return served;
}

std::vector<std::string> BusPeer::RegisteredItems() {
  const std::lock_guard lock(mutex_);
  return items_;
}

std::vector<BusPeer::Notification> BusPeer::Notifications() {
  const std::lock_guard lock(mutex_);
  return notifications_;
}

std::vector<BusPeer::SessionAnswer> BusPeer::SessionAnswers() {
  const std::lock_guard lock(mutex_);
  return answers_;
}

}  // namespace qv::test
