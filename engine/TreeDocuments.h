// The documents of a job's folders: CSyncSuperTreeDoc, one folder of a job
// (one side of it), holds the CSyncTreeDoc of each location it lies in. Both
// are stored with the profile; the device state, the folder-change
// notificator and, until the profile is read, the super tree's ID are made
// anew in every run.
#pragma once

#include <cstdint>

#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"
#include "settings/model/TreeSettings.h"
#include "storage/locations/CombinedPath.h"

inline constexpr CID M_OnSyncTreeChanged("M_OnSyncTreeChanged");
inline constexpr CID M_IsTreeReady("M_IsTreeReady");
inline constexpr CID M_GetDeviceState("M_GetDeviceState");
inline constexpr CID M_ChangedPathFromWizard("M_ChangedPathFromWizard");
inline constexpr CID M_ChangePathAndUpdateProfile("M_ChangePathAndUpdateProfile");

// The folder-change notificator of a tree document. Start-up's watching of
// folders gives it its work; until then it is the object alone.
class CChangeFolderNotificator : public CStdFunc {
  QV_DECLARE_CLASS(CChangeFolderNotificator, CStdFunc)
};

class CSyncTreeDoc : public CFuncWEvents {
  QV_DECLARE_CLASS(CSyncTreeDoc, CFuncWEvents)
 public:
  // Whether the folder's storage is there: known once its session was opened or failed.
  enum DeviceState : int32_t { kDeviceUnknown = 0, kDevicePresent = 1, kDeviceAbsent = 2 };

  void PostConstruct() override;

  int32_t GetDeviceState() const { return m_nDeviceState; }
  void SetDeviceState(int32_t state) { m_nDeviceState = state; }
  // A new location made of the legs of the storage's location followed by
  // those of the folder's path inside it. False without a storage location;
  // false with a General Error when the legs cannot be joined.
  bool CreateTreeRootPath(CTTPtr<CCombinedPath>& path);

  // "PR_Def" = the new location: the folder's location becomes it whole;
  // subscribers hear "M_OnSyncTreeChanged".
  void MChangedPathFromWizard(DaValueList& in, DaValueList& out);
  // The same; saving the profile afterwards is the profile runner's.
  void MChangePathAndUpdateProfile(DaValueList& in, DaValueList& out);
  // -> "PR_Def": true when the storage is present, false when absent, nothing while unknown.
  void MGetDeviceState(DaValueList& in, DaValueList& out);
  // -> "PR_Def": 1 when the storage is present, else 0.
  void MIsTreeReady(DaValueList& in, DaValueList& out);
  // The location wizards, device types and file names of a folder need the
  // windows and the location classes: until they exist these answer nothing.
  void MNotAvailableYet(DaValueList& in, DaValueList& out);

  CPathBasePtr m_TreeStorePathPtr;      // the location of the storage that holds the folder
  CPathBasePtr m_PathFromTreeStorePtr;  // the folder's path inside it; none: the storage's root
  CTTPtr<CChangeFolderNotificator> m_ChangeFolderNotificator;

 private:
  bool TakeNewLocation(const DaValueList& in, const char* place);

  int32_t m_nDeviceState = kDeviceUnknown;
};

class CSyncSuperTreeDoc : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CSyncSuperTreeDoc, CUnivOrderedMap)
 public:
  // A new folder ID, which a stored one replaces when the profile is read.
  CSyncSuperTreeDoc();

  // Every tree's storage is present; true for a folder without trees.
  bool IsTreeReady();
  // -> "PR_Def": IsTreeReady as 1 or 0.
  void MIsTreeReady(DaValueList& in, DaValueList& out);

  CTTPtr<CTreeSettings> m_Settings;
  CID m_cidTreeID;
};
