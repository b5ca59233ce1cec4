/*
 * Keeps one window per class key in the global object map: a live one is brought to the front,
 * otherwise a new one is created, registered and shown. The windows are driven only through their
 * two registered methods, so this code needs no knowledge of their classes.
 */
#include "engine/solution/WindowOpener.h"

#include "engine/documents/AdminSettingsMessage.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CWindowObject)
QV_REGISTER_METHOD(CWindowObject, CreateCWnd)
QV_REGISTER_METHOD(CWindowObject, BringCWndToTop)

void CWindowObject::MCreateCWnd(DaValueList&, DaValueList&) { CreateCWnd(); }

void CWindowObject::MBringCWndToTop(DaValueList&, DaValueList&) { BringCWndToTop(); }

bool CreateAndShowSpecifiedWindow(const CID& windowClassKey) {
  static constexpr char kPlace[] = "CreateAndShowSpecifiedWindow";
  if (windowClassKey.IsNull()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  if (windowClassKey == C_COptionHandle && qv::ShowAdminSettingsMessage()) return false;
  if (CFunc* open = LookupGlobalObject(windowClassKey).GetPtr(); IsAliveObject(open)) {
    InvokeNoParams(open, M_BringCWndToTop);
    return true;
  }
  const CSPtr window = CreateObjectByClassKey(windowClassKey);
  if (!window) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  InvokeNoParams(window.Get(), M_CreateCWnd);
  // A window that failed to create itself is never registered, so the next request starts with a
  // new object.
  if (HasPendingError()) return false;
  // Registered before it is shown, so a request for the same key made while it comes to the front
  // finds this window.
  SetGlobalObject(windowClassKey, DaValue(window));
  if (HasPendingError()) return false;
  InvokeNoParams(window.Get(), M_BringCWndToTop);
  return !HasPendingError();
}
