// A connection to the desktop's message bus (D-Bus): the user's session bus or
// the machine's system bus, served from a wait set. The facilities of this
// layer that talk over the bus (tray item, menu, notifications, session and
// locale events, idle hint) take it; code above this layer only opens it and
// serves it when it is signalled.
#pragma once

#include "platform/ErrorCodes.h"
#include "platform/Waitable.h"

struct sd_bus;

namespace qv {

enum class BusKind { kSession, kSystem };

class BusConnection final : public Waitable {
 public:
  BusConnection() = default;
  ~BusConnection() override;

  // The session bus of $DBUS_SESSION_BUS_ADDRESS (else the user's runtime
  // folder), the system bus of $DBUS_SYSTEM_BUS_ADDRESS (else the standard one).
  HRESULT Open(BusKind kind);
  void Close();
  bool IsOpen() const { return bus_ != nullptr; }

  // Reads and answers what has come in and sends what waits; call when
  // signalled.
  void Process();
  // After messages were queued outside Process: the wait follows what the
  // connection waits for now (room to write, a time-out of a call).
  void Rearm();

  int WaitFd() const override { return epoll_; }
  bool ClaimSignal() override;

  // For the facilities of this layer.
  sd_bus* Handle() const { return bus_; }

 private:
  sd_bus* bus_ = nullptr;
  int epoll_ = -1;
  int timer_ = -1;
};

}  // namespace qv
