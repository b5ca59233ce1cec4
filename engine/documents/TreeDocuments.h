// The documents of a job's folders: CSyncSuperTreeDoc, one folder of a job
// (one side of it), holds the CSyncTreeDoc of each location it lies in. Both
// are stored with the profile; the device state, the folder-change
// notificator and, until the profile is read, the super tree's ID are made
// anew in every run.
#pragma once

#include <cstdint>

#include "attributes/SyncCollections.h"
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
inline constexpr CID M_GetWizard("M_GetWizard");
inline constexpr CID M_GetDeviceType("M_GetDeviceType");
inline constexpr CID M_IsDeviceDeprecated("M_IsDeviceDeprecated");
inline constexpr CID M_ChangeDeviceType("M_ChangeDeviceType");
inline constexpr CID M_GetWizardOfDeviceType("M_GetWizardOfDeviceType");
inline constexpr CID M_ToFilename("M_ToFilename");
inline constexpr CID M_ToViewFilename("M_ToViewFilename");
inline constexpr CID M_ScheduleFolderChangeEvent("M_ScheduleFolderChangeEvent");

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

  // A string object: the text of the root location as defined, or the
  // localised "empty_tree_name" when it has none.
  CSPtr GetName();
  // The same with the display text of the root location.
  CSPtr GetViewName();
  // A new location made of the legs of the storage's location followed by
  // those of the folder's path inside it. False without a storage location;
  // false with a General Error when the legs cannot be joined.
  bool CreateTreeRootPath(CTTPtr<CCombinedPath>& path);
  // The same with variables replaced by what they stand for, and the storage's
  // security layer on the new device leg; false, without an error, on failure.
  bool CreateResolvedTreeRootPath(CTTPtr<CCombinedPath>& path);
  // The text of the resolved root location; false when it cannot be made.
  bool GetResolvedRootText(std::string& text);
  // Parses the location text into the storage's location and the folder's
  // path; a text that cannot be parsed leaves a bad-path-name error (0x800700A1).
  bool ChangePath(std::string_view text);
  // The storage's attribute map after its session opened: integer and text
  // values of the device leg's members of the same keys take the values the
  // storage reports. The number of values changed.
  int ChangeTreeCharacteristicsFromPhysicalSystem(qv::ISyncAttributeMap* attributes);
  // A folder turned into a ZIP archive lies in the old folder, and the last
  // name of the path below the storage gains or loses ".zip" with it.
  static void AdjustPathForArchiveChange(CPathBase* oldStorePath, CPathBase* newStorePath,
                                         CPathBasePtr& below);
  // New locations of the device type for the tree: its own when it has that
  // type, else the profile's template of the type or its default, with the
  // path below adjusted for an archive. False when the type has none.
  bool LocationOfDeviceType(int32_t wanted, CPathBasePtr& storePath, CPathBasePtr& below) const;
  // The storage kind the windows show: 3 for local folders, shares and
  // variables, 0 for none and unknown kinds.
  int32_t GetDeviceType() const;
  // A storage location whose attributes are all defined.
  bool HasCompleteStorePath() const;
  // Storages that can no longer be used.
  bool IsDeviceDeprecated() const;

  // Start or stop calling the owner's "M_ScheduleFolderChangeEvent" on changes
  // in the resolved root folder; the stop names the folder the start watched.
  void WatchFolder(bool start, CFunc* owner);

  // "PR_Def" = the wizard that closed: its locations replace the tree's when they differ.
  void MChangedPathFromWizard(DaValueList& in, DaValueList& out);
  // "PR_Def" = the location as text.
  void MChangePathAndUpdateProfile(DaValueList& in, DaValueList& out);
  // -> "PR_Def": a new wizard editing copies of the tree's locations; empty when none.
  void MGetWizard(DaValueList& in, DaValueList& out);
  // "PR_Def" = a device type -> "PR_Def": a new wizard over locations of that
  // type (LocationOfDeviceType); the tree changes only when it is applied.
  void MGetWizardOfDeviceType(DaValueList& in, DaValueList& out);
  void MGetDeviceType(DaValueList& in, DaValueList& out);
  void MIsDeviceDeprecated(DaValueList& in, DaValueList& out);
  // "PR_Def" = the device type wanted: a template or a default location of it.
  void MChangeDeviceType(DaValueList& in, DaValueList& out);
  // -> "PR_Def": true when the storage is present, false when absent, nothing while unknown.
  void MGetDeviceState(DaValueList& in, DaValueList& out);
  // -> "PR_Def": the root location's text; nothing when it cannot be made.
  void MToFilename(DaValueList& in, DaValueList& out);
  // -> "PR_Def": its display text; an empty value when it cannot be made.
  void MToViewFilename(DaValueList& in, DaValueList& out);
  // -> "PR_Def": 1 when the storage's location is complete, else 0.
  void MIsTreeReady(DaValueList& in, DaValueList& out);

  CPathBasePtr m_TreeStorePathPtr;      // the location of the storage that holds the folder
  CPathBasePtr m_PathFromTreeStorePtr;  // the folder's path inside it; none: the storage's root
  CTTPtr<CChangeFolderNotificator> m_ChangeFolderNotificator;

 private:
  bool JoinRootPath(CTTPtr<CCombinedPath>& path, bool resolve);
  // A wizard owned by the tree over the two locations, or the empty value.
  void AnswerWizard(CPathBase* storePath, CPathBase* below, DaValueList& out);
  CSPtr NameFromRootText(bool display);

  int32_t m_nDeviceState = kDeviceUnknown;
  std::string m_StrWatchedFolder;  // what the folder watcher was given; empty when none
};

// The device type of a storage kind, as a tree shows it.
int32_t DeviceTypeOfKind(int32_t kind);
int32_t DeviceTypeOfPath(CPathBase* storePath);

class CSyncSuperTreeDoc : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CSyncSuperTreeDoc, CUnivOrderedMap)
 public:
  // A new folder ID, which a stored one replaces when the profile is read.
  CSyncSuperTreeDoc();

  // The name of its first tree; a General Error and an empty value without one.
  CSPtr GetName();
  CSPtr GetViewName();
  // Start or stop watching the folder of every tree for the owner.
  void InitializeFolderChangeNotification(bool start, CFunc* owner);
  // Every tree has a complete storage location; true for a folder without trees.
  bool AreAllTreePathsDefined();
  // Every tree's storage is present; true for a folder without trees.
  bool IsTreeReady();
  // -> "PR_Def": IsTreeReady as 1 or 0.
  void MIsTreeReady(DaValueList& in, DaValueList& out);

  CTTPtr<CTreeSettings> m_Settings;
  CID m_cidTreeID;
};
