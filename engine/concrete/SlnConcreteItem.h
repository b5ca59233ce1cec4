// CSlnConcreteItem: one item of a job as one of the job's folder trees sees
// it. Preparing gives it the item's current state in that tree, taken from the
// listing its parent folder made or, for a folder the job synchronises, by
// listing the folder itself, and pairs it with the state the previous run
// stored. The root folder's node is the concrete tree, which derives from
// this class. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/metadata/CompareCharacteristics.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/metadata/TreeItem.h"
#include "engine/solution/SlnBase.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnReadItemDigest;
class CSlnReadItemInfo;
class CSlnSystemOperation;
class CSyncTreeDoc;

namespace qv {
class ICopiedItem;
class IItemJob;
}  // namespace qv

inline constexpr CID M_OnConcreteItemInfoDone("M_OnConcreteItemInfoDone");
inline constexpr CID M_OnContentDigestDone("M_OnContentDigestDone");
inline constexpr CID kKeyReadItemInfo("m_spSlnReadItemInfo");
// The registered member of a concrete tree that names its super tree document.
inline constexpr CID kKeyThisSuperTreeDoc("m_ThisSuperTreeDocWPtr");

class CSlnConcreteItem : public CSlnBase {
  QV_DECLARE_CLASS(CSlnConcreteItem, CSlnBase)
 public:
  static constexpr int32_t kPreparing = 767;
  static constexpr int32_t kPrepared = 768;
  static constexpr int32_t kFinalizing = 1791;
  static constexpr int32_t kFinalized = 1792;

  // 768 prepares the item again from the start, 1792 finishes it.
  void SetTargetState(int32_t state) override;

  // In slot order. A concrete tree answers these for itself.
  virtual CTTPtr<CSlnConcreteItem> GetConcreteTree();
  // False when the item has no tree.
  virtual bool GetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>& storage);
  // The per-item archive layer's state of the tree's location; 0 without a tree.
  virtual int32_t GetSecurityLayerState();
  // Where the storage finds the item, existing or missing.
  virtual bool GetItemLocation(qv::ComPtr<qv::ISyncPathAttribute>& location);
  virtual void StartPreparing();
  virtual void FinishPreparing();
  virtual void StartFinalizing();
  // The tree's characteristics class and its tree document; an item asks its tree.
  virtual CID GetCharacteristicsClass();
  virtual CTTPtr<CSyncTreeDoc> GetTreeDoc();
  // The end of the read; the concrete tree ends its root's read its own way.
  virtual void OnConcreteItemInfoDone();
  // How the tree's storage keeps the times of its files; the clock of a
  // storage that does not tell without a tree.
  virtual qv::TreeClock GetTreeClock();

  // Makes the current state from an item the storage described.
  bool CreateSyncItemCharacteristics(qv::ISyncItemCharacteristics* item);
  // The same, keeping the sync-graph location of the state it replaces.
  bool CreateSyncItemCharacteristicsOnly(qv::ISyncItemCharacteristics* item);
  bool CreateMissingCharacteristics();
  // The finished read's listing becomes the children of the current state.
  void CopyChildrenCharacteristicsWhenItemInfoDone();
  // Reads the digest of the file's content into its current state, where
  // its size and times cannot tell; the copy prepares again until the
  // digest is read, and a read that fails marks the item in error. False,
  // and nothing done, when a read was asked for already or the copy does not
  // rest prepared.
  bool StartReadingContentDigest();
  // A digest was asked for in this preparing, whether it came or not.
  bool ContentDigestAsked() const;
  // The operation runs in the job's background execution context.
  bool InitializeContextExecution(CSlnSystemOperation* operation);
  // The null key, reported, without a tree.
  CID GetSyncItemCharacteristicsID();
  bool GetHumanReadableName(std::string& name);
  // The item controller above the copies, while it lives.
  CIPtr<qv::ICopiedItem> GetItem() const;
  CIPtr<qv::IItemJob> GetAssocSync() const;
  CTTPtr<CSlnConcreteItem> GetParentConcreteItem();
  bool IsTreeDeviceReady();
  bool IsExistingAndTreeReady();
  bool IsTreeReady();

  // Two listed children that the storage gave one key: their names, in
  // listing order. Such an item is reported and left alone in every tree.
  const std::vector<std::string>* FindNameClash(const CID& key) const;
  // This item is one of clashing names, or lies below one.
  bool IsLeftAloneForNameClash() const { return m_bLeftAloneForNameClash; }

  // What the characteristics ask of the node that holds them.
  ITreeItem* AsTreeItem() { return &m_TreeItem; }

  // Runs OnConcreteItemInfoDone.
  void MOnConcreteItemInfoDone(DaValueList& in, DaValueList& out);
  // The digest's read finished.
  void MOnContentDigestDone(DaValueList& in, DaValueList& out);

  CWPtr m_ThisSlnConcreteTreeWPtr;  // the tree; a tree points to itself
  CTTPtr<CSyncItemBaseCharacteristics> m_SyncItemCharacteristicsPtr;
  CTTPtr<CSyncItemBaseCharacteristics> m_LastTimeItemCharacteristicsPtr;
  CTTPtr<CSlnReadItemInfo> m_spSlnReadItemInfo;      // child solution while it reads
  CTTPtr<CSlnReadItemDigest> m_spSlnReadItemDigest;  // child solution once a digest is asked for
  DaValue m_SyncItemCompareID;

 private:
  class TreeItem final : public ITreeItem {
   public:
    explicit TreeItem(CSlnConcreteItem& owner) : m_Owner(owner) {}
    CSyncItemBaseCharacteristics* GetCurrentCharacteristics() override;
    qv::ComPtr<qv::ISyncPhysicalSystem> GetPhysicalSystem() override;
    ITreeItem* GetParentInTree() override;
    ITreeItem* GetFirstAvailableCopy() override;
    bool ReadsThroughItemArchive() override;
    bool GetHumanReadableName(std::string& name) override;

   private:
    CSlnConcreteItem& m_Owner;
  };

  void CheckAndStartReadingConcreteItemInfo();
  // Without a location the item's own is asked for when the read starts.
  void StartReading(qv::ComPtr<qv::ISyncPathAttribute> location);
  // A child the parent's listing found twice: reported, never read.
  void LeaveAloneForNameClash(const std::vector<std::string>* names);
  // The storage-extension interface when the archive layer is on and the tree
  // has a storage; `failed` tells a missing interface from an absent layer.
  qv::ComPtr<qv::ISyncStorage> ArchiveLayer(const char* place, bool& failed);
  // The layer's special state of the item and its name on the storage.
  void TakeArchiveLayerState(CSyncItemBaseCharacteristics& characteristics, qv::ISyncStorage* layer,
                             qv::ISyncItemCharacteristics* item);
  void AssignStorageHumanReadableName(CSyncItemBaseCharacteristics& characteristics,
                                      qv::ISyncStorage* layer, qv::ISyncItemCharacteristics* item);
  // A new operation of the class, in the job's background execution context,
  // the child under `slot`; null, reported under `place`, when it cannot be.
  CSlnSystemOperation* ActivateItemOperation(const CID& classKey, const CID& slot,
                                             const char* place);
  // A new object of the tree's characteristics class; null, reported, when none can be made.
  CTTPtr<CSyncItemBaseCharacteristics> NewCharacteristics(const char* place);

  TreeItem m_TreeItem{*this};
  // Made only for a listing that has clashes: almost none has, and an empty
  // map would cost every copy of every item.
  std::unique_ptr<std::map<CID, std::vector<std::string>, CIDByteOrder>> m_NameClashes;
  bool m_bLeftAloneForNameClash = false;
};

// The concrete item a value holds; null for anything else.
CSlnConcreteItem* AsConcreteItem(const DaValue& value);
