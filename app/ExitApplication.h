// CExitApplication: what the job collection invokes once the jobs that an
// end waits for have stopped: "M_ExitApplication" posts the quit message.
#pragma once

#include "framework/core/StdFunc.h"

class CExitApplication : public CStdFunc {
  QV_DECLARE_CLASS(CExitApplication, CStdFunc)
 public:
  void MExitApplication(DaValueList& in, DaValueList& out);
};

CSPtr NewExitApplication();

// Drops the error the current context holds; false when there was none.
bool DiscardPendingError();
