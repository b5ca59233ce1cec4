// CAllProfileWnds: the application's registry of profile windows, the
// global object "C_CAllProfileWnds". Each loaded profile (the profile runner)
// has an entry under its object ID holding its window's handle, or the null
// key while it has none; entries are never removed. The first profile brings
// up the tray icon, through the call the main window installs once it exists.
#pragma once

#include "framework/containers/UnivMap.h"

using TrayInitialisation = void (*)();

inline constexpr CID C_CProfileHandle("C_CProfileHandle");

class CAllProfileWnds : public CUnivMap {
  QV_DECLARE_CLASS(CAllProfileWnds, CUnivMap)
 public:
  // Null: no tray icon. Answers the call installed before.
  static TrayInitialisation SetTrayInitialisation(TrayInitialisation initialisation);

  // "PR_Def" = the profile runner; it becomes the current profile.
  void MAddProfile(DaValueList& in, DaValueList& out);
  // "PR_Def" = the profile's ID; its window is forgotten and no profile is current.
  void MRemoveProfile(DaValueList& in, DaValueList& out);

  // The current profile's window handle; a General Error without a current profile.
  bool isProfileExist(CSPtr& handle);
  // Brings the current profile's window to the front, making it when it has
  // none ("C_CProfileHandle" by class key).
  bool ShowProfile();
  // The current profile has no window any more. Always true.
  bool RemoveCurrentProfile();
  // No profile has a window any more: they end before what they show on.
  void ForgetAllWindows();

  // The current profile runner; null without one.
  CFunc* CurrentProfile() const;

  CID m_CurrentProfileID = NullCID;
};

// The current profile's window handle of the application's registry, or null.
CSPtr GetCurrentProfileWnd();
