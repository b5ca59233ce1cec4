// CSlnAppSettings: the fixed node of the solution tree that holds the
// application's settings. Activating it reads "default settings.xml" (the copy
// of all users when there is one, else the user's) and lets the "Culture"
// option choose the language; deactivating it at the end of the run writes
// the user's copy, unless the settings are administered. Other parts find it
// by class key through "M_SolutionTreeLookup". User-interface thread only.
#pragma once

#include "engine/solution/SlnBase.h"
#include "settings/model/AppSettings.h"

class CSlnAppSettings : public CSlnBase {
  QV_DECLARE_CLASS(CSlnAppSettings, CSlnBase)
 public:
  void ActivateSolution() override;
  // A failed write is shown and the node still ends; settings that cannot
  // be written keep it activated.
  void DeactivateSolution() override;

  CTTPtr<CAppSettings> m_Settings;  // made with the node

 private:
  // The current culture from the option, and every later change of it.
  void FollowCulture();
};
