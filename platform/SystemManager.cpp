/*
 * Controls systemd through blocking D-Bus calls. Open must succeed first; without a connection the
 * other calls answer the code for ENOTCONN. OpenUnit turns a unit name into the object path that
 * QueryUnit needs, while starting, stopping and enabling take the name itself. Failures of the
 * calls pass through ErrorCode, and an Answer on the stack releases what each call left behind.
 */
#include "platform/SystemManager.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv {
namespace {

constexpr const char* kSystemdName = "org.freedesktop.systemd1";
constexpr const char* kSystemdPath = "/org/freedesktop/systemd1";
constexpr const char* kSystemdManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kSystemdUnitInterface = "org.freedesktop.systemd1.Unit";

// The manager's own error names carry no errno that sd-bus knows.
Win32Code ErrorCode(const sd_bus_error& error, int result) {
  if (sd_bus_error_has_name(&error, "org.freedesktop.systemd1.NoSuchUnit")) return kUnitNotFound;
  // An error that was never filled in gives 0, and then the call's own negative result supplies
  // the errno.
  const int known = sd_bus_error_get_errno(&error);
  return Win32ErrorFromErrno(known > 0 ? known : -result);
}

// Frees what a call left, on every way out.
struct Answer {
  // Both members start empty, which the destructor's calls accept, so returning before any call is
  // fine.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  ~Answer() {
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }
};

// A call of one of the manager's methods; the arguments follow `types`.
template <typename... Arguments>
Win32Code CallManager(sd_bus* bus, Answer& answer, const char* method, const char* types,
                      Arguments... arguments) {
  if (!bus) return Win32ErrorFromErrno(ENOTCONN);
  const int result = sd_bus_call_method(bus, kSystemdName, kSystemdPath, kSystemdManagerInterface, method,
                                        &answer.error, &answer.reply, types, arguments...);
  // The reply stays in the caller's Answer; strings read from it are valid only as long as that
  // lives.
  return result < 0 ? ErrorCode(answer.error, result) : 0;
}

}  // namespace

SystemManager::~SystemManager() { sd_bus_flush_close_unref(bus_); }

Win32Code SystemManager::Open(BusKind bus) {
  // An open connection is kept whatever kind is asked for, so another bus needs another
  // SystemManager.
  if (bus_) return 0;
  // The bus of $DBUS_SYSTEM_BUS_ADDRESS, else the machine's; the session bus
  // of $DBUS_SESSION_BUS_ADDRESS, else the user's runtime folder's.
  const int opened = bus == BusKind::kSession ? sd_bus_open_user(&bus_) : sd_bus_open_system(&bus_);
  if (opened >= 0) return 0;
  bus_ = nullptr;
  return Win32ErrorFromErrno(-opened);
}

Win32Code SystemManager::Reload() {
  Answer answer;
  return CallManager(bus_, answer, "Reload", "");
}

// In "asbb" the 1 is the number of names in the array, followed by the name; then come the runtime
// flag (0) and the force flag (1).
Win32Code SystemManager::EnableUnitFile(const std::string& unit) {
  Answer answer;
  // Not only for this boot, and over a link left by an earlier install.
  return CallManager(bus_, answer, "EnableUnitFiles", "asbb", 1, unit.c_str(), 0, 1);
}

Win32Code SystemManager::DisableUnitFile(const std::string& unit) {
  Answer answer;
  return CallManager(bus_, answer, "DisableUnitFiles", "asb", 1, unit.c_str(), 0);
}

Win32Code SystemManager::OpenUnit(const std::string& unit, std::string& object) {
  Answer answer;
  if (const Win32Code result = CallManager(bus_, answer, "LoadUnit", "s", unit.c_str()))
    return result;
  // Points into answer.reply, which is why the property call below uses an Answer of its own. The
  // caller's `object` is written only after every check has passed.
  const char* path = nullptr;
  if (const int read = sd_bus_message_read(answer.reply, "o", &path); read < 0)
    return Win32ErrorFromErrno(-read);
  // A unit without a file is loaded all the same, as "not-found".
  char* loadState = nullptr;
  Answer state;
  const int read = sd_bus_get_property_string(bus_, kSystemdName, path, kSystemdUnitInterface, "LoadState",
                                              &state.error, &loadState);
  if (read < 0) return ErrorCode(state.error, read);
  const bool found = std::strcmp(loadState, "not-found") != 0;
  free(loadState);
  if (!found) return kUnitNotFound;
  object = path;
  return 0;
}

Win32Code SystemManager::QueryUnit(const std::string& object, UnitStatus& status) {
  if (!bus_) return Win32ErrorFromErrno(ENOTCONN);
  char* state = nullptr;
  Answer answer;
  int result = sd_bus_get_property_string(bus_, kSystemdName, object.c_str(), kSystemdUnitInterface,
                                          "ActiveState", &answer.error, &state);
  if (result < 0) return ErrorCode(answer.error, result);
  // Already stored if reading the job fails below, so the status is complete only when the answer
  // is 0.
  status.activeState = state;
  free(state);
  result = sd_bus_get_property(bus_, kSystemdName, object.c_str(), kSystemdUnitInterface, "Job",
                               &answer.error, &answer.reply, "(uo)");
  if (result < 0) return ErrorCode(answer.error, result);
  // Job is a pair of number and path; number 0 means that nothing is queued for the unit.
  uint32_t job = 0;
  const char* jobPath = nullptr;
  if ((result = sd_bus_message_read(answer.reply, "(uo)", &job, &jobPath)) < 0)
    return Win32ErrorFromErrno(-result);
  status.jobQueued = job != 0;
  return 0;
}

// systemd answers once the job is queued, not once the unit runs, so the outcome has to be
// followed with QueryUnit. "replace" lets this job displace a conflicting one already queued.
Win32Code SystemManager::StartUnit(const std::string& unit) {
  Answer answer;
  return CallManager(bus_, answer, "StartUnit", "ss", unit.c_str(), "replace");
}

// Here too 0 means the stop was accepted; the unit may still be "deactivating" for a while.
Win32Code SystemManager::StopUnit(const std::string& unit) {
  Answer answer;
  return CallManager(bus_, answer, "StopUnit", "ss", unit.c_str(), "replace");
}

Win32Code SystemManager::RestartUnit(const std::string& unit) {
  Answer answer;
  return CallManager(bus_, answer, "RestartUnit", "ss", unit.c_str(), "replace");
}

}  // namespace qv
