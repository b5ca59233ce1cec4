// The file-system form of an item state, for every storage that addresses
// items by path, and the ID form, which adds the storage's own item ID. Both
// keep their values in registered members, so every stored record is small
// and fixed.
#pragma once

#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "framework/values/Utf8Text.h"

inline constexpr CID kKeyItemID("m_spItemID");

// A record's condition lives in m_bMissing and its data in plain members that the inline getters
// read directly. A lost record also counts as missing, so code that must tell a plainly missing
// item from a lost one has to ask IsLost as well as IsMissing.
class CFileSystemSimilarCharacteristics : public CSyncItemBaseCharacteristics {
  QV_DECLARE_CLASS(CFileSystemSimilarCharacteristics, CSyncItemBaseCharacteristics)
 public:
  static constexpr uint32_t kPresent = 0;
  static constexpr uint32_t kMissing = 1;
  // IsMissing tests for anything but kPresent, so 255 answers true to both IsMissing and IsLost,
  // while 1 answers true to IsMissing alone.
  static constexpr uint32_t kLost = 255;

  int Serialize(CObjectVisitor& visitor) override;

  void SetMissing() override { m_bMissing = kMissing; }
  void SetLost() override { m_bMissing = kLost; }
  bool CreateCharacteristics(qv::ISyncItemCharacteristics* item) override;
  bool AssignCharacteristics(qv::ISyncItemCharacteristics* item) override;
  bool CreateMixedDataCharacteristics(qv::ISyncPhysicalSystem* storage,
                                      qv::ISyncPathAttribute* location,
                                      qv::ComPtr<qv::ISyncItemCharacteristics>& out) override;
  bool GetAttributeByID(const CID& key, uint64_t& value) override;
  void SetName(const std::string& name) override;
  bool IsMissing() override { return m_bMissing != kPresent; }
  bool IsLost() override { return m_bMissing == kLost; }
  // A present record counts as having a location even with an empty name; a missing or lost one
  // needs the text of its name to say where it was.
  bool HasOwnLocation() override { return !IsMissing() || m_Filename.HasText(); }
  // A size of -1 means unknown, so an empty file with size 0 still has a known size. GetFileSize
  // hands out the -1 unchanged, so callers have to ask here first.
  bool IsSizeKnown() override { return !HasStorageSpecialState() && m_nFileSize != -1; }
  bool GetHumanReadableName(ITreeItem* item, std::string& name) override;
  // The result is the masked attribute bit, not 0 or 1, so it is to be tested against zero.
  uint32_t GetCanHaveChildrenState() override {
    return m_nFileAttributesWin32 & kAttributeDirectory;
  }
  // The cast keeps the bits of the signed member: a stored -1 would come out as
  // 18446744073709551615.
  uint64_t GetFiletimeLastWrite() override { return static_cast<uint64_t>(m_nFiletimeLastWrite); }
  int64_t GetFileSize() override { return m_nFileSize; }
  uint32_t GetFileAttributesWin32() override { return m_nFileAttributesWin32; }
  bool ModifyCharacteristicsByMetaData(CSyncItemBaseCharacteristics* stored,
                                       int64_t tolerance) override;
  void SetFiletimes(uint64_t lastWrite, uint64_t altLastWrite) override;
  // The assignment replaces the whole attribute word, so flags set earlier, such as read-only, are
  // gone afterwards.
  void MakeFolder() override { m_nFileAttributesWin32 = kAttributeDirectory; }
  uint64_t GetChangeStamp() override { return static_cast<uint64_t>(m_nChangeStamp); }

  virtual bool GetLocationFromName(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location);
  // The name held, empty when none.
  std::string GetName() const;

  void MToString(DaValueList& in, DaValueList& out);

  uint32_t m_bMissing = kPresent;
  CUtf8Text m_Filename;  // stored as "m_spFilename"
  int64_t m_nFileSize = 0;
  uint32_t m_nFileAttributesWin32 = 0;
  int64_t m_nFiletimeLastWrite = 0;
  int64_t m_nAltFiletimeLastWrite = 0;
  int64_t m_nDaFiletimeBiasSec = 0;
  int64_t m_nChangeStamp = 0;

 protected:
  // Goes through the virtual call, so the ID form changes the answer by overriding
  // GetLocationFromName alone.
  bool GetOwnLocation(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) override {
    return GetLocationFromName(item, location);
  }
  int DeserializeFormMember(CReadingContext& context, const DaValue& value,
                            const DaValue& key) override;
  // The merge between two records of the path forms: the times of both members.
  void AdoptStoredTimesOf(CSyncItemBaseCharacteristics& stored, int64_t tolerance);
};

class CFileSystemIDSimilarCharacteristics : public CFileSystemSimilarCharacteristics {
  QV_DECLARE_CLASS(CFileSystemIDSimilarCharacteristics, CFileSystemSimilarCharacteristics)
 public:
  bool AssignCharacteristics(qv::ISyncItemCharacteristics* item) override;
  bool CreateMixedDataCharacteristics(qv::ISyncPhysicalSystem* storage,
                                      qv::ISyncPathAttribute* location,
                                      qv::ComPtr<qv::ISyncItemCharacteristics>& out) override;
  bool ModifyCharacteristicsByMetaData(CSyncItemBaseCharacteristics* stored,
                                       int64_t tolerance) override;
  bool GetLocationFromName(ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) override;

  // The item ID's bytes; empty when none.
  std::vector<uint8_t> GetItemID() const;
  void SetItemID(const std::vector<uint8_t>& bytes);

  CSPtr m_spItemID;  // byte buffer
};
