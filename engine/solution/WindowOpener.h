// Opening an application window by its class key. A window object answers
// "M_CreateCWnd" (make its window) and "M_BringCWndToTop" (show it in front);
// the user interface derives its windows from CWindowObject and registers
// them by class key, so the engine opens them without knowing them.
#pragma once

#include "framework/core/CID.h"
#include "framework/core/StdFunc.h"

inline constexpr CID M_CreateCWnd("M_CreateCWnd");
inline constexpr CID M_BringCWndToTop("M_BringCWndToTop");
inline constexpr CID C_COptionHandle("C_COptionHandle");

class CWindowObject : public CStdFunc {
  QV_DECLARE_CLASS(CWindowObject, CStdFunc)
 public:
  virtual void CreateCWnd() {}
  virtual void BringCWndToTop() {}

  void MCreateCWnd(DaValueList& in, DaValueList& out);
  void MBringCWndToTop(DaValueList& in, DaValueList& out);
};

// The window open already (the global object of that key) comes to the front;
// otherwise a new one is made, kept in the global object map and shown. False
// when none can be made, when making it failed, and for the options window
// while the administrator's settings are in force.
bool CreateAndShowSpecifiedWindow(const CID& windowClassKey);
