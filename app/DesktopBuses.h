// CDesktopBuses: the application's connections to the desktop's message
// buses, the global object "C_CDesktopBuses", served from the message loop's
// wait set. The session bus carries the tray icon, its menu, the notification
// bubbles and the session manager's questions; the system bus the regional
// settings. Each is opened on first use, once.
#pragma once

#include "framework/core/StdFunc.h"
#include "platform/BusConnection.h"

class CDesktopBuses : public CStdFunc {
  QV_DECLARE_CLASS(CDesktopBuses, CStdFunc)
 public:
  ~CDesktopBuses() override;
  void UnregisterObjectID() override;

  // Null when there is no such bus.
  qv::BusConnection* SessionBus() { return Served(m_Session, qv::BusKind::kSession); }
  qv::BusConnection* SystemBus() { return Served(m_System, qv::BusKind::kSystem); }

 private:
  struct ServedBus {
    qv::BusConnection connection;
    CSPtr callback;  // the connection's owner in the wait set
    bool tried = false;
  };

  qv::BusConnection* Served(ServedBus& bus, qv::BusKind kind);
  static void Close(ServedBus& bus);

  ServedBus m_Session;
  ServedBus m_System;
};
