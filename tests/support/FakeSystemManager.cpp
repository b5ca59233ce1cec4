/*
 * Plays the systemd manager and one unit over sd-bus. Method handlers run on the object's own
 * thread, record the call and may begin a script; property getters work out the unit's state from
 * that script and the time passed when they are asked. Tests set scripts and failures from their
 * own thread, so that shared state is guarded by the lock. The constructor sets the connection up
 * and hands it to the thread, and the destructor joins the thread before closing it.
 */
#include "tests/support/FakeSystemManager.h"

#include <systemd/sd-bus.h>

#include <utility>

namespace qv::test {
namespace {

// An object path element may hold just letters, digits and underscores, so the dot before
// "service" is written as _2e, its hex code.
constexpr const char* kUnitPath = "/org/freedesktop/systemd1/unit/DrevlanBrindlevane_2eservice";

}  // namespace

// Nested in the class so that these plain callbacks can reach its private members; userdata is the
// manager given when the tables were registered.
struct FakeSystemManager::Handlers {
  static FakeSystemManager& Of(void* userdata) {
    return *static_cast<FakeSystemManager*>(userdata);
  }

  // Records the call; false when the test made it fail.
  static bool Record(FakeSystemManager& manager, const std::string& call, const char* method,
                     sd_bus_error* error) {
    const std::lock_guard hold(manager.lock_);
    // Recorded before the failure check, so a refused call shows in Calls() too.
    manager.calls_.push_back(call);
    if (!manager.failing_.count(method)) return true;
    sd_bus_error_set_const(error, SD_BUS_ERROR_ACCESS_DENIED, "refused by the test");
    return false;
  }

  static int LoadUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    const char* name = nullptr;
    if (const int read = sd_bus_message_read(call, "s", &name); read < 0) return read;
    if (!Record(Of(userdata), std::string("LoadUnit ") + name, "LoadUnit", error)) return -EACCES;
    return sd_bus_reply_method_return(call, "o", kUnitPath);
  }

  // Shared by start, stop and restart, where restart runs the start script. A refused call leaves
  // the current script running. An accepted one replaces it and restarts its time before the reply
  // goes out, so a client that has its reply already sees the new script.
  static int Begin(sd_bus_message* call, void* userdata, sd_bus_error* error, const char* method,
                   bool start) {
    const char *name = nullptr, *mode = nullptr;
    if (const int read = sd_bus_message_read(call, "ss", &name, &mode); read < 0) return read;
    FakeSystemManager& manager = Of(userdata);
    if (!Record(manager, std::string(method) + " " + name, method, error)) return -EACCES;
    {
      // Record() has released the lock by now; it must not be held across that call, because a
      // std::mutex cannot be locked twice by one thread.
      const std::lock_guard hold(manager.lock_);
      manager.script_ = start ? manager.onStart_ : manager.onStop_;
      manager.scriptStart_ = manager.now_();
    }
    return sd_bus_reply_method_return(call, "o", "/org/freedesktop/systemd1/job/7");
  }
  static int StartUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Begin(call, userdata, error, "StartUnit", true);
  }
  static int StopUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Begin(call, userdata, error, "StopUnit", false);
  }
  static int RestartUnit(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return Begin(call, userdata, error, "RestartUnit", true);
  }

  static int Reload(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    if (!Record(Of(userdata), "Reload", "Reload", error)) return -EACCES;
    return sd_bus_reply_method_return(call, "");
  }

  // The unit files named, one call each.
  static int UnitFiles(sd_bus_message* call, void* userdata, sd_bus_error* error,
                       const char* method) {
    char** names = nullptr;
    if (const int read = sd_bus_message_read_strv(call, &names); read < 0) return read;
    std::string text = method;
    // The strings and their array were allocated by the read and belong to this function, so each
    // is freed once copied into the text.
    for (char** name = names; name && *name; ++name) {
      text += std::string(" ") + *name;
      free(*name);
    }
    free(names);
    if (!Record(Of(userdata), text, method, error)) return -EACCES;
    sd_bus_message* reply = nullptr;
    int result = sd_bus_message_new_method_return(call, &reply);
    // The two replies differ by the leading boolean, which only enabling has; both end in an empty
    // list of changes, hence the count 0.
    if (result >= 0 && std::string(method) == "EnableUnitFiles")
      result = sd_bus_message_append(reply, "b", 1);
    if (result >= 0) result = sd_bus_message_append(reply, "a(sss)", 0);
    if (result >= 0) result = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return result;
  }
  static int EnableUnitFiles(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return UnitFiles(call, userdata, error, "EnableUnitFiles");
  }
  static int DisableUnitFiles(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    return UnitFiles(call, userdata, error, "DisableUnitFiles");
  }

  static int LoadState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                       void* userdata, sd_bus_error*) {
    FakeSystemManager& manager = Of(userdata);
    const std::lock_guard hold(manager.lock_);
    return sd_bus_message_append(reply, "s", manager.known_ ? "loaded" : "not-found");
  }
  static int ActiveState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", Of(userdata).StateNow().state.c_str());
  }
  static int Job(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply,
                 void* userdata, sd_bus_error*) {
    // Number and path go together: 7 with the path Begin() replies with, or 0 with "/" when no job
    // is queued.
    const bool queued = Of(userdata).StateNow().jobQueued;
    return sd_bus_message_append(reply, "(uo)", queued ? 7u : 0u,
                                 queued ? "/org/freedesktop/systemd1/job/7" : "/");
  }

  static const sd_bus_vtable* Manager() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("LoadUnit", "s", "o", LoadUnit, 0),
        SD_BUS_METHOD("StartUnit", "ss", "o", StartUnit, 0),
        SD_BUS_METHOD("StopUnit", "ss", "o", StopUnit, 0),
        SD_BUS_METHOD("RestartUnit", "ss", "o", RestartUnit, 0),
        SD_BUS_METHOD("Reload", "", "", Reload, 0),
        SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", EnableUnitFiles, 0),
        SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", DisableUnitFiles, 0),
        SD_BUS_VTABLE_END};
    return table;
  }
  static const sd_bus_vtable* Unit() {
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("LoadState", "s", LoadState, 0, 0),
        SD_BUS_PROPERTY("ActiveState", "s", ActiveState, 0, 0),
        SD_BUS_PROPERTY("Job", "(uo)", Job, 0, 0), SD_BUS_VTABLE_END};
    return table;
  }
};

FakeSystemManager::Ms FakeSystemManager::SteadyNow() {
  return std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now().time_since_epoch());
}

// Objects are registered before the name is requested, so a client that finds the name finds them
// too. When a step fails, the connection is dropped, no thread starts and IsServing() stays false.
FakeSystemManager::FakeSystemManager(const std::string& address, std::function<Ms()> now)
    : now_(std::move(now)), script_{{"inactive"}} {
  if (sd_bus_new(&bus_) < 0) return;
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0 ||
      sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/systemd1",
                               "org.freedesktop.systemd1.Manager", Handlers::Manager(), this) < 0 ||
      sd_bus_add_object_vtable(bus_, nullptr, kUnitPath, "org.freedesktop.systemd1.Unit",
                               Handlers::Unit(), this) < 0 ||
      sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0) < 0) {
    bus_ = sd_bus_flush_close_unref(bus_);
    return;
  }
  serving_ = true;
  // Handed to the thread, which alone uses the connection from now on.
  thread_ = std::thread([this] {
    while (!stop_) {
      // Drains what is pending before waiting. The wait is capped at 50,000 microseconds, so a set
      // stop_ is noticed within about 50 ms on a quiet bus.
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      sd_bus_wait(bus_, 50'000);
    }
  });
}

// Also right after a failed construction: the thread is then not joinable and bus_ is null.
FakeSystemManager::~FakeSystemManager() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  sd_bus_flush_close_unref(bus_);
}

void FakeSystemManager::SetUnit(bool known, const std::vector<Step>& now) {
  const std::lock_guard hold(lock_);
  known_ = known;
  script_ = now;
  scriptStart_ = now_();
}

// Takes effect at the next StartUnit or RestartUnit; a script already running is a copy and does
// not change.
void FakeSystemManager::OnStart(const std::vector<Step>& script) {
  const std::lock_guard hold(lock_);
  onStart_ = script;
}

void FakeSystemManager::OnStop(const std::vector<Step>& script) {
  const std::lock_guard hold(lock_);
  onStop_ = script;
}

// Replaces the whole set, so an empty one lets the methods succeed again.
void FakeSystemManager::Fail(std::set<std::string> methods) {
  const std::lock_guard hold(lock_);
  failing_ = std::move(methods);
}

std::vector<std::string> FakeSystemManager::Calls() {
  const std::lock_guard hold(lock_);
  return calls_;
}

// The last step in list order whose time has come wins, so steps belong in rising order of
// `after`. With "activating" at 0 and "active" at 200, 150 ms gives "activating" and 200 ms gives
// "active". When no step is due yet, the unit is "inactive".
FakeSystemManager::Step FakeSystemManager::StateNow() {
  const std::lock_guard hold(lock_);
  const Ms since = now_() - scriptStart_;
  Step current{"inactive"};
  for (const Step& step : script_)
    if (step.after <= since) current = step;
  return current;
}

}  // namespace qv::test
