// CPowerManager: the application-wide watcher of idle time, the global object
// "C_CPowerManager", made among the first objects at start-up.
#pragma once

#include "framework/core/StdFunc.h"

class CPowerManager : public CStdFunc {
  QV_DECLARE_CLASS(CPowerManager, CStdFunc)
};
