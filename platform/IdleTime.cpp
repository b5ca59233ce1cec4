#include "platform/IdleTime.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <systemd/sd-bus.h>
#include <time.h>

namespace qv {
namespace {

class ScreenSaverIdleTime final : public IdleTimeSource {
 public:
  ScreenSaverIdleTime(Display* display, XScreenSaverInfo* info) : display_(display), info_(info) {
    // Xlib ends the process when the server goes; this makes the source
    // answer false from then on instead.
    XSetIOErrorExitHandler(display_, &ScreenSaverIdleTime::ServerGone, this);
  }
  ~ScreenSaverIdleTime() override {
    XFree(info_);
    XCloseDisplay(display_);
  }
  ScreenSaverIdleTime(const ScreenSaverIdleTime&) = delete;
  ScreenSaverIdleTime& operator=(const ScreenSaverIdleTime&) = delete;

  bool IdleMilliseconds(uint64_t& milliseconds) override {
    if (broken_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
      return false;
    milliseconds = info_->idle;
    return !broken_;
  }

 private:
  static void ServerGone(Display*, void* self) {
    static_cast<ScreenSaverIdleTime*>(self)->broken_ = true;
  }

  Display* display_;
  XScreenSaverInfo* info_;
  bool broken_ = false;
};

class LoginManagerIdleTime final : public IdleTimeSource {
 public:
  explicit LoginManagerIdleTime(sd_bus* bus) : bus_(bus) {}
  ~LoginManagerIdleTime() override { sd_bus_flush_close_unref(bus_); }
  LoginManagerIdleTime(const LoginManagerIdleTime&) = delete;
  LoginManagerIdleTime& operator=(const LoginManagerIdleTime&) = delete;

  bool IdleMilliseconds(uint64_t& milliseconds) override {
    int idle = 0;
    uint64_t since = 0;
    if (!Read('b', "IdleHint", &idle) || !Read('t', "IdleSinceHint", &since)) return false;
    milliseconds = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t nowMicroseconds =
        static_cast<uint64_t>(now.tv_sec) * 1'000'000 + static_cast<uint64_t>(now.tv_nsec) / 1000;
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
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  int events = 0, errors = 0;
  XScreenSaverInfo* info =
      XScreenSaverQueryExtension(display, &events, &errors) ? XScreenSaverAllocInfo() : nullptr;
  if (!info) {
    XCloseDisplay(display);
    return nullptr;
  }
  auto source = std::make_unique<ScreenSaverIdleTime>(display, info);
  uint64_t idle = 0;
  return source->IdleMilliseconds(idle) ? std::move(source) : nullptr;
}

std::unique_ptr<IdleTimeSource> OpenLoginManagerIdleTime() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  auto source = std::make_unique<LoginManagerIdleTime>(bus);
  uint64_t idle = 0;
  return source->IdleMilliseconds(idle) ? std::move(source) : nullptr;
}

std::unique_ptr<IdleTimeSource> OpenIdleTimeSource() {
  if (auto source = OpenScreenSaverIdleTime()) return source;
  return OpenLoginManagerIdleTime();
}

}  // namespace qv
