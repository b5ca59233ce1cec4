// CAllProfileWnds: the application's registry of profile windows, the
// global object "C_CAllProfileWnds". Until the profile window comes it keeps
// the profiles announced to it; the first one brings up the tray icon,
// through the call the main window installs once it exists.
#pragma once

#include "framework/containers/UnivMap.h"

using TrayInitialisation = void (*)();

class CAllProfileWnds : public CUnivMap {
  QV_DECLARE_CLASS(CAllProfileWnds, CUnivMap)
 public:
  // Null: no tray icon. Answers the call installed before.
  static TrayInitialisation SetTrayInitialisation(TrayInitialisation initialisation);

  // "PR_Def" = the profile runner.
  void MAddProfile(DaValueList& in, DaValueList& out);
};
