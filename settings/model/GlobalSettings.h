// CGlobalSettings: the application-wide object whose going away releases the
// shared value lists of the job options.
#pragma once

#include "framework/core/StdFunc.h"

class CGlobalSettings : public CStdFunc {
  QV_DECLARE_CLASS(CGlobalSettings, CStdFunc)
 public:
  void UnregisterObjectID() override;
};
