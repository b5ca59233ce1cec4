/*
 * Chooses where the idle time comes from by trying the sources in turn. The screen saver comes
 * first, reached through the desktop module; if that yields nothing, a connection to the system
 * bus is opened and the login manager's session object is asked. That second source has to answer
 * one query before it is handed out, so a bus without a usable session gives null.
 */
#include "platform/IdleTime.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdlib>

#include "platform/DesktopModule.h"

namespace qv {
namespace {

class LoginManagerIdleTime final : public IdleTimeSource {
 public:
  explicit LoginManagerIdleTime(sd_bus* bus) : bus_(bus) {}
  ~LoginManagerIdleTime() override { sd_bus_flush_close_unref(bus_); }
  // The object owns its bus reference; a copy would release it a second time.
  LoginManagerIdleTime(const LoginManagerIdleTime&) = delete;
  LoginManagerIdleTime& operator=(const LoginManagerIdleTime&) = delete;

  bool IdleMilliseconds(uint64_t& milliseconds) override {
    // sd-bus stores a 'b' property as an int, so a bool would be too small for what it writes.
    int idle = 0;
    uint64_t since = 0;
    if (!Read('b', "IdleHint", &idle) || !Read('t', "IdleSinceHint", &since)) return false;
    milliseconds = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t nowMicroseconds =
        static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
    // Both sides are microseconds of the real-time clock: since 5,000,000 and now 7,500,000 give
    // 2500 ms. A session that is not idle, or a clock set back behind since, leaves 0 and still
    // counts as an answer.
    if (idle && since && nowMicroseconds > since) milliseconds = (nowMicroseconds - since) / 1000;
    return true;
  }

 private:
  bool Read(char type, const char* property, void* value) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_get_property_trivial(
        bus_, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        "org.freedesktop.login1.Session", property, &error, type, value);
    sd_bus_error_free(&error);
    return result >= 0;
  }

  sd_bus* bus_;
};

}  // namespace

std::unique_ptr<IdleTimeSource> OpenScreenSaverIdleTime() {
  // Xlib opens the display DISPLAY names, and no other.
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as an unset one, and the desktop module is then not asked for at all.
  if (!display || !*display) return nullptr;
  DesktopModule* desktop = Desktop();
  return desktop ? desktop->OpenScreenSaverIdleTime() : nullptr;
}

std::unique_ptr<IdleTimeSource> OpenLoginManagerIdleTime() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  // The source owns the bus from here on, so a failed probe closes it on return.
  auto source = std::make_unique<LoginManagerIdleTime>(bus);
  uint64_t idle = 0;
  return source->IdleMilliseconds(idle) ? std::move(source) : nullptr;
}

std::unique_ptr<IdleTimeSource> OpenIdleTimeSource() {
  if (auto source = OpenScreenSaverIdleTime()) return source;
  return OpenLoginManagerIdleTime();
}

}  // namespace qv
