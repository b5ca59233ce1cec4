// CExitNotificator: the application-wide exit notifier. Window handles and
// listeners subscribe to its "M_OnBeforeDestruct"; exit releases it first, so
// they hear of the end before anything else is taken down.
#pragma once

#include "framework/core/FuncWEvents.h"

class CExitNotificator : public CFuncWEvents {
  QV_DECLARE_CLASS(CExitNotificator, CFuncWEvents)
};
