// CSyncItemBaseCharacteristics: the state of one file or folder in one tree,
// as the engine keeps it between runs and during one: existence, name, size,
// attributes and times, where the state sits on the sync graph and, for a
// folder, the states of its children. The forms (the storage's attribute map,
// the file-system record, the record with an item ID) derive from it; a
// stored record keeps the form it was written with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/metadata/TreeItem.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CLocationOnSyncGraph;

inline constexpr CID M_IsMissing("M_IsMissing");
inline constexpr CID M_GetCanHaveChildrenState("M_GetCanHaveChildrenState");
inline constexpr CID M_GetFiletimeStr("M_GetFiletimeStr");
inline constexpr CID M_GetFileSizeStr("M_GetFileSizeStr");

// The keys of the stored record that are not registered members.
inline constexpr CID kKeyGraphLocation("m_spSyncGraphLocation");
inline constexpr CID kKeyChildrenMap("m_ChildrenMapPtr");
inline constexpr CID kKeyMissing("m_bMissing");
inline constexpr CID kKeyLost("m_bLost");
inline constexpr CID kKeyContentDigest("m_spContentDigest");
inline constexpr CID kKeyTimeUnsettled("m_bTimeUnsettled");

// Win32 attribute bits the states use.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeNormal = 0x80;

class CSyncItemBaseCharacteristics : public CStdFunc {
  QV_DECLARE_CLASS(CSyncItemBaseCharacteristics, CStdFunc)
 public:
  void PostConstruct() override;
  // A lost state is left out of the stored set, with everything below it.
  int NeedsSerialization() override { return IsLost() ? 0 : 1; }

  virtual void SetMissing() = 0;
  virtual void SetLost() = 0;
  virtual bool CreateCharacteristics(qv::ISyncItemCharacteristics* item) = 0;
  virtual bool AssignCharacteristics(qv::ISyncItemCharacteristics* item) = 0;
  // A storage-side description of `location` carrying this state's values.
  virtual bool CreateMixedDataCharacteristics(qv::ISyncPhysicalSystem* storage,
                                              qv::ISyncPathAttribute* location,
                                              qv::ComPtr<qv::ISyncItemCharacteristics>& out) = 0;
  virtual bool GetAttributeByID(const CID& key, uint64_t& value) = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual bool IsMissing() = 0;
  virtual bool IsLost() = 0;
  // The location can be built without asking another tree.
  virtual bool HasOwnLocation() = 0;
  virtual bool IsSizeKnown() = 0;
  virtual bool GetHumanReadableName(ITreeItem* item, std::string& name) = 0;
  // 16 for a folder, 0 otherwise.
  virtual uint32_t GetCanHaveChildrenState() = 0;
  virtual uint64_t GetFiletimeLastWrite() = 0;
  virtual int64_t GetFileSize() = 0;
  virtual uint32_t GetFileAttributesWin32() = 0;
  // Folds the stored state of the last run into this current state; times
  // agree within the tree's `tolerance`.
  virtual bool ModifyCharacteristicsByMetaData(CSyncItemBaseCharacteristics* stored,
                                               int64_t tolerance) = 0;
  // The times of a copied file; the state becomes a plain file.
  virtual void SetFiletimes(uint64_t lastWrite, uint64_t altLastWrite) = 0;
  virtual void MakeFolder() = 0;
  // A number the storage gives a file that changes with the file's inode and
  // change time, so that a rename over it or its time set back shows; 0 when
  // the storage gives none.
  virtual uint64_t GetChangeStamp() { return 0; }

  // The digest of the file's content (the first 16 bytes of its SHA-256),
  // read in the run that made the state because its times could not tell;
  // the null key when none was read.
  const CID& ContentDigest() const { return m_pContentDigest ? *m_pContentDigest : NullCID; }
  bool HasContentDigest() const { return m_pContentDigest != nullptr; }
  void SetContentDigest(const CID& digest) { m_pContentDigest = std::make_unique<CID>(digest); }
  void DropContentDigest() { m_pContentDigest.reset(); }
  // A record an earlier run stored, kept by a later one, whose time a change
  // right after that earlier run may have left as it was: whichever run
  // reads it next cannot trust its time alone.
  bool IsTimeUnsettled() const { return m_bTimeUnsettled; }
  void MarkTimeUnsettled() { m_bTimeUnsettled = true; }

  // The item's location in its storage: the form's own way when it has one,
  // otherwise the name of a copy in another tree.
  bool GetItemLocation(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location);
  bool GetLocationForMissingItem(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location);

  // The special storage state the per-item archive layer records; never stored.
  bool GetStorageSpecialState(int32_t& state) const;
  void SetStorageSpecialState(int32_t state);
  bool HasStorageSpecialState() const { return m_nStorageSpecialState != 0; }

  // Points the state at the shared location of the three session IDs.
  bool InitializeSyncGraphLocation(const CID& beforeChange, const CID& afterChange,
                                   const CID& lastCheck);
  CLocationOnSyncGraph* GetSyncGraphLocation() const;
  // All items below a folder.
  uint64_t CountDescendants();

  // The children by item ID; null when none were ever recorded.
  CUnivMap* GetChildrenMap() const { return m_ChildrenMapPtr.Peek(); }
  // Created on first use.
  CUnivMap* GetOrCreateChildrenMap();
  // A folder's new listing takes the place of whatever children it had.
  void SetChildrenMap(const CTTPtr<CUnivMap>& children) { m_ChildrenMapPtr = children; }
  void SetChild(const CID& itemID, CSyncItemBaseCharacteristics* child);
  CSyncItemBaseCharacteristics* GetChild(const CID& itemID) const;

  int DeserializeChildren(CReadingContext& context, const DaValue& value,
                          const DaValue& key) override;

  void MIsMissing(DaValueList& in, DaValueList& out);
  void MGetCanHaveChildrenState(DaValueList& in, DaValueList& out);
  void MGetFiletimeStr(DaValueList& in, DaValueList& out);
  void MGetFileSizeStr(DaValueList& in, DaValueList& out);

 protected:
  virtual bool GetOwnLocation(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) = 0;
  // A member of the stored record that is not the base's.
  virtual int DeserializeFormMember(CReadingContext& context, const DaValue& value,
                                    const DaValue& key) = 0;

  // A merge needs a stored state; without one it reports `place`.
  static bool HasStoredState(const CSyncItemBaseCharacteristics* stored, const char* place);
  // The base's members after the form's own: the content's digest, the
  // unsettled mark, the location and the children.
  int SerializeBaseMembers(CObjectVisitor& visitor);
  // A record of other content: what was known of the content before goes.
  void ForgetContent();
  // The text of the framework's form, `extra` and the children's texts, as "PR_Def".
  void ToStringWithChildren(DaValueList& in, DaValueList& out, const std::string& extra);

 private:
  // 1 when the base took the member (its result in `result`).
  bool DeserializeGraphLocationAndChildrenMap(const DaValue& value, const DaValue& key,
                                              int& result);

  CTTPtr<CLocationOnSyncGraph> m_spSyncGraphLocation;
  CTTPtr<CUnivMap> m_ChildrenMapPtr;
  std::unique_ptr<CID> m_pContentDigest;  // null for almost every state
  // The top bit marks a value as present.
  uint32_t m_nStorageSpecialState = 0;
  bool m_bTimeUnsettled = false;
};

// The state held by a value; null for anything else.
CSyncItemBaseCharacteristics* AsCharacteristics(const DaValue& value);
