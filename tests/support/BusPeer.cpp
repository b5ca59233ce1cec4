/*
 * Keeps one sd-bus connection on a thread of its own, because such a connection must not be used
 * from two threads at once. Work from the test is queued by Run() and carried out by the thread's
 * loop, which also dispatches incoming calls to the handlers in Calls. The handlers append what
 * they receive to lists guarded by mutex_, and the test reads copies of them. Calls to the
 * application block the peer's thread until answered, so they hand the test a future: the test can
 * keep the application running before it waits.
 */
#include "tests/support/BusPeer.h"

#include <systemd/sd-bus.h>

#include <memory>

namespace qv::test {

struct BusPeer::Calls {
  static BusPeer& Of(void* userdata) { return *static_cast<BusPeer*>(userdata); }

  // The string read belongs to the message, so it is copied into the list before the handler
  // returns. A negative result makes sd-bus answer the caller with an error.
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
    // Values have to be read in the order of the signature: application, replaced id, icon,
    // summary, body.
    int result = sd_bus_message_read(call, "susss", &app, &note.replaces, &icon, &summary, &body);
    if (result < 0) return result;
    note.appName = app;
    note.icon = icon;
    note.summary = summary;
    note.body = body;
    // Unlike the plain strings above, this array and each string in it are allocated for the
    // caller, who frees them. An empty list may leave the pointer null, which the loop checks.
    char** actions = nullptr;
    if ((result = sd_bus_message_read_strv(call, &actions)) < 0) return result;
    for (char** action = actions; action && *action; ++action) {
      note.actions.push_back(*action);
      free(*action);
    }
    free(actions);
    // The hints are not recorded, but they stand before the timeout and must be passed over to
    // reach it.
    if ((result = sd_bus_message_skip(call, "a{sv}")) < 0 ||
        (result = sd_bus_message_read(call, "i", &note.timeout)) < 0)
      return result;
    BusPeer& peer = Of(userdata);
    {
      const std::lock_guard lock(peer.mutex_);
      // The first notification gets 41, the second 42. None gets 0, which in this protocol means
      // that nothing is replaced. A replacing notification is recorded as a further entry with the
      // next number.
      note.id = static_cast<uint32_t>(peer.notifications_.size()) + 41;
      peer.notifications_.push_back(note);
    }
    return sd_bus_reply_method_return(call, "u", note.id);
  }

  // Each client is given the same path, the one where ServeSessionManager() places the client
  // object.
  static int RegisterClient(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "o", kClientPath);
  }

  static int EndSessionResponse(sd_bus_message* call, void* userdata, sd_bus_error*) {
    // sd-bus writes a boolean as an int; a bool here would be too small for it.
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
    // Static because sd-bus keeps a pointer to the table for as long as the object is registered.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", Register, 0),
        SD_BUS_VTABLE_END,
    };
    return table;
  }
  static const sd_bus_vtable* Server() {
    // This signature must match what Notify() reads, value by value; sd-bus refuses a call with
    // another signature before the handler sees it.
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
  // The two signals have no handler: the peer sends them, and the table declares them with their
  // argument.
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
  // Being a bus client makes the connection introduce itself to the bus and get a unique name,
  // without which it could not own a service name. On failure no thread starts and queued work
  // would never run, so check IsConnected() before anything that waits.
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
        // The work is taken out under the lock but run without it, since handlers and tasks may
        // need mutex_ themselves. Stopping is checked first: tasks still queued then are dropped,
        // and their futures report a broken promise.
        const std::lock_guard lock(mutex_);
        if (stop_) return;
        work.swap(work_);
      }
      for (auto& task : work) task(bus_);
      // A positive result means something was processed and more may be waiting, so this goes on
      // until the connection is idle.
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      // Run() does not wake this wait. Its limit of 10,000 microseconds means that new work or a
      // stop is noticed after about 10 ms on an idle bus.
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
  // After the join nothing else uses the connection, so the slots and then the bus can be released
  // from this thread. The flush sends replies still queued.
  thread_.join();
  for (sd_bus_slot* slot : slots_) sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus_);
}

// An exception thrown by the work reaches the caller through the future. Waiting for that future
// on the peer's own thread would block for ever, since the same thread has to run the task.
std::future<void> BusPeer::Run(std::function<void(sd_bus*)> work) {
  std::packaged_task<void(sd_bus*)> task(std::move(work));
  std::future<void> done = task.get_future();
  const std::lock_guard lock(mutex_);
  work_.push_back(std::move(task));
  return done;
}

bool BusPeer::Serve(const char* name, const char* path, const void* table) {
  bool served = false;
  // Capturing locals by reference works because wait() keeps this frame alive until the task has
  // run. The object is added before the name is requested, so whoever sees the name appear finds
  // the object answering. `this` becomes the userdata that Calls::Of() turns back into the peer.
  Run([&](sd_bus* bus) {
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_object_vtable(bus, &slot, path, name, static_cast<const sd_bus_vtable*>(table),
                                 this) < 0)
      return;
    slots_.push_back(slot);
    // Without flags the request neither queues for a taken name nor replaces its owner; it fails
    // at once.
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
  // The client object is reached through the manager's name, so it needs a table at its own path
  // but no further name.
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

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// The menu is looked for at this fixed path, not at one read from the item, so the application
// must export it here.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

// Runs the read on the peer's thread and hands back what it made.
template <typename T, typename Read>
std::future<T> Reading(BusPeer& peer, Read read) {
  // std::function needs a copyable callable and a promise can only be moved, hence the shared
  // pointer.
  auto result = std::make_shared<std::promise<T>>();
  std::future<T> answer = result->get_future();
  peer.Run([result, read](sd_bus* bus) {
    // A read that fails leaves this default value, which is handed back all the same: the test
    // sees an empty result, not an error.
    T value{};
    read(bus, value);
    result->set_value(std::move(value));
  });
  return answer;
}

// The item property's reply, positioned at its value.
sd_bus_message* ItemProperty(sd_bus* bus, const std::string& service, const char* property,
                             const char* type) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // Stays null when the call fails or the property has another type. The caller owns the reply and
  // releases it; unref accepts null.
  sd_bus_message* reply = nullptr;
  sd_bus_get_property(bus, service.c_str(), kItemPath, kItemInterface, property, &error, &reply,
                      type);
  sd_bus_error_free(&error);
  return reply;
}

}  // namespace

std::future<BusPeer::ToolTip> BusPeer::ItemToolTip(const std::string& service) {
  return Reading<ToolTip>(*this, [service](sd_bus* bus, ToolTip& tip) {
    sd_bus_message* reply = ItemProperty(bus, service, "ToolTip", "(sa(iiay)ss)");
    const char *icon = nullptr, *title = nullptr, *text = nullptr;
    // The structure holds icon name, pixmaps, title and text. The pixmaps are skipped to reach the
    // title, and the strings are copied before the reply that holds them is released.
    if (reply && sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") > 0 &&
        sd_bus_message_read(reply, "s", &icon) > 0 && sd_bus_message_skip(reply, "a(iiay)") >= 0 &&
        sd_bus_message_read(reply, "ss", &title, &text) > 0) {
      tip.title = title;
      tip.text = text;
    }
    sd_bus_message_unref(reply);
  });
}

std::future<BusPeer::Pixmap> BusPeer::ItemIcon(const std::string& service) {
  return Reading<Pixmap>(*this, [service](sd_bus* bus, Pixmap& pixmap) {
    sd_bus_message* reply = ItemProperty(bus, service, "IconPixmap", "a(iiay)");
    const void* data = nullptr;
    size_t size = 0;
    // Reads the first pixmap of the list. An empty list ends the chain at the inner structure and
    // leaves the size at 0 by 0.
    if (reply && sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0 &&
        sd_bus_message_enter_container(reply, 'r', "iiay") > 0 &&
        sd_bus_message_read(reply, "ii", &pixmap.width, &pixmap.height) > 0 &&
        sd_bus_message_read_array(reply, 'y', &data, &size) >= 0) {
      // The size counts bytes, at four per pixel: a 16 by 16 icon gives 1024. The data lies inside
      // the reply, so it is copied before the release.
      const auto* bytes = static_cast<const uint8_t*>(data);
      pixmap.pixels.assign(bytes, bytes + size);
    }
    sd_bus_message_unref(reply);
  });
}

namespace {

// The entries of a layout node's "av" of children, each read with its own
// children; the reply stands after the node's properties.
void ReadMenuChildren(sd_bus_message* reply, std::vector<BusPeer::MenuItem>& items) {
  if (sd_bus_message_enter_container(reply, 'a', "v") <= 0) return;
  // Each child is a variant around a structure of id, properties and children. Every container
  // entered needs its own exit, innermost first, and sd-bus refuses to leave one that is not read
  // to its end.
  while (sd_bus_message_enter_container(reply, 'v', "(ia{sv}av)") > 0) {
    BusPeer::MenuItem item;
    sd_bus_message_enter_container(reply, 'r', "ia{sv}av");
    sd_bus_message_read(reply, "i", &item.id);
    sd_bus_message_enter_container(reply, 'a', "{sv}");
    while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
      const char* name = nullptr;
      sd_bus_message_read(reply, "s", &name);
      const std::string key = name;
      const char* text = nullptr;
      int flag = 0;
      int32_t state = 0;
      // A property the application does not send keeps the default of MenuItem, so an entry
      // without "enabled" counts as enabled.
      if (key == "label") {
        sd_bus_message_read(reply, "v", "s", &text);
        item.label = text;
      } else if (key == "type") {
        sd_bus_message_read(reply, "v", "s", &text);
        item.type = text;
      } else if (key == "children-display") {
        sd_bus_message_read(reply, "v", "s", &text);
        item.submenu = std::string_view(text) == "submenu";
      } else if (key == "enabled") {
        sd_bus_message_read(reply, "v", "b", &flag);
        item.enabled = flag != 0;
      } else if (key == "toggle-state") {
        sd_bus_message_read(reply, "v", "i", &state);
        // 1 means on; 0 and the values for an undetermined state count as not checked.
        item.checked = state == 1;
      } else {
        // An unknown value still has to be consumed, or the dictionary entry could not be left.
        sd_bus_message_skip(reply, "v");
      }
      sd_bus_message_exit_container(reply);
    }
    sd_bus_message_exit_container(reply);
    // The reply now stands at this entry's own children. For an entry without any, the array is
    // empty and the call just enters and leaves it.
    ReadMenuChildren(reply, item.children);
    sd_bus_message_exit_container(reply);
    sd_bus_message_exit_container(reply);
    items.push_back(std::move(item));
  }
  sd_bus_message_exit_container(reply);
}

}  // namespace

std::future<std::vector<BusPeer::MenuItem>> BusPeer::MenuLayout(const std::string& service) {
  return Reading<std::vector<MenuItem>>(
      *this, [service](sd_bus* bus, std::vector<MenuItem>& items) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        uint32_t revision = 0;
        int32_t id = 0;
        // Asks from the root (0) to any depth (-1); the last 0 is the length of an empty list of
        // property names, which asks for all of them. From the reply the revision and the root's
        // own id and properties are passed over, so the result begins with the top entries.
        if (sd_bus_call_method(bus, service.c_str(), kMenuPath, kMenuInterface, "GetLayout", &error,
                               &reply, "iias", 0, -1, 0) >= 0 &&
            sd_bus_message_read(reply, "u", &revision) > 0 &&
            sd_bus_message_enter_container(reply, 'r', "ia{sv}av") > 0 &&
            sd_bus_message_read(reply, "i", &id) > 0 && sd_bus_message_skip(reply, "a{sv}") >= 0)
          ReadMenuChildren(reply, items);
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
      });
}

std::future<void> BusPeer::MenuAboutToShow(const std::string& service) {
  return Run([service](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Entry 0 is the root, that is the whole menu. The answer is not looked at, so the future
    // becomes ready after a refusal as well.
    sd_bus_call_method(bus, service.c_str(), kMenuPath, kMenuInterface, "AboutToShow", &error,
                       nullptr, "i", 0);
    sd_bus_error_free(&error);
  });
}

std::future<void> BusPeer::ClickMenuItem(const std::string& service, int32_t id) {
  return Run([service, id](sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // The variant takes two arguments, its type "s" and an empty string; the final 0 is the
    // timestamp. The call waits for the reply, so the future is ready once the application has
    // answered or refused the click.
    sd_bus_call_method(bus, service.c_str(), kMenuPath, kMenuInterface, "Event", &error, nullptr,
                       "isvu", id, "clicked", "s", "", 0u);
    sd_bus_error_free(&error);
  });
}

std::vector<std::string> BusPeer::RegisteredItems() {
  // Handlers may append at any moment on the peer's thread, so the caller gets a copy made under
  // the lock, which later calls do not change.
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
