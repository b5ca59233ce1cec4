/*
 * Opens each bus on first request, serves it from the wait set through a callback, and undoes both
 * in Close, which the destructor and UnregisterObjectID share.
 */
#include "app/DesktopBuses.h"

#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CDesktopBuses)

CDesktopBuses::~CDesktopBuses() {
  Close(m_Session);
  Close(m_System);
}

void CDesktopBuses::UnregisterObjectID() {
  Close(m_Session);
  Close(m_System);
  CStdFunc::UnregisterObjectID();
}

qv::BusConnection* CDesktopBuses::Served(ServedBus& bus, qv::BusKind kind) {
  if (bus.connection.IsOpen()) return &bus.connection;
  if (bus.tried) return nullptr;
  // Marked before opening, so a bus that failed or was closed is not tried again and callers get
  // null.
  bus.tried = true;
  if (bus.connection.Open(kind) != qv::S_OK) return nullptr;
  bus.callback.Assign(
      new CFuncCallback(&bus.connection, [](void* target, DaValueList&, DaValueList&) {
        static_cast<qv::BusConnection*>(target)->Process();
      }));
  if (!RegisterWin32Object(bus.connection, bus.callback.Get())) {
    Close(bus);
    return nullptr;
  }
  return &bus.connection;
}

void CDesktopBuses::Close(ServedBus& bus) {
  // The connection leaves the wait set while still open, before the callback with its raw pointer
  // is released.
  if (bus.connection.IsOpen()) UnregisterWin32Object(bus.connection);
  bus.connection.Close();
  ReleaseFuncCallback(bus.callback);
}
