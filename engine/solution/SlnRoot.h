// CSlnRoot: the root of the solution tree, an application-wide object. Its
// one child, the fixed node "C_CSlnBecomeHappy", carries the fixed nodes and,
// through them, the application settings node and the profile runner. The
// root is the front door for finding nodes by class key, keeps the settings
// node reachable after the tree is gone, and owns the pause switch of all
// background work. User-interface thread only.
#pragma once

#include <cstdint>

#include "engine/solution/SlnWChildMap.h"
#include "settings/model/AppSettings.h"

inline constexpr CID M_StartSolvingProcess("M_StartSolvingProcess");
inline constexpr CID M_StopSolvingProcess("M_StopSolvingProcess");
inline constexpr CID M_OnPauseStatusChanged("M_OnPauseStatusChanged");

inline constexpr CID C_CSlnAppSettings("C_CSlnAppSettings");
inline constexpr CID C_CSlnDoProfileSync("C_CSlnDoProfileSync");

class CSlnRoot : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnRoot, CSlnWChildMap)
 public:
  void PostConstruct() override;

  // The application-wide root, or null; never creates it.
  static CSlnRoot* Find();

  // 1 while background work is paused; 0 also without a background operation.
  int32_t IsProfilePaused();
  // Pause and resume of all background work; each call tells the
  // subscribers of "M_OnPauseStatusChanged". 1 done, 0 without a background
  // operation.
  int32_t SuspendBackgroundThreads();
  int32_t ResumeBackgroundThreads();
  // The application settings of the settings node; empty when there is none.
  CTTPtr<CAppSettings> GetSlnAppSettings();

  // Builds the tree below the root; a second start replaces it.
  void MStartSolvingProcess(DaValueList& in, DaValueList& out);
  // Tears the tree down; its errors are shown together.
  void MStopSolvingProcess(DaValueList& in, DaValueList& out);
  // "PR_Def" = class key -> "PR_Def" = the node: asks the fixed nodes, and
  // answers the settings node from its own reference once the tree is gone.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);

  int32_t m_bStopping = 0;   // set for good by the stop
  CSPtr m_spSlnAppSettings;  // the settings node, held until the root goes

 private:
  int32_t SetPaused(bool paused, const char* place);
};

// The settings object (member "m_Settings") of an application settings node.
CTTPtr<CAppSettings> SettingsOfNode(CFunc* node);
