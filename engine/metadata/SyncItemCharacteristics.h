// The attribute-map form of an item state: every value lives in an attribute
// map, as a rule the storage's own description of the item, so a storage may
// keep whatever attributes it needs with the state.
#pragma once

#include "attributes/SyncCollections.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"

class CSyncItemCharacteristics : public CSyncItemBaseCharacteristics {
  QV_DECLARE_CLASS(CSyncItemCharacteristics, CSyncItemBaseCharacteristics)
 public:
  int Serialize(CObjectVisitor& visitor) override;
  int ReadSmartMemberFromString(const CID& key, const std::string& text) override;
  // A record read without any attribute still gets a map, so it can be written again.
  int Deserialize(CReadingContext& context) override;

  void SetMissing() override;
  void SetLost() override;
  bool CreateCharacteristics(qv::ISyncItemCharacteristics* item) override;
  bool AssignCharacteristics(qv::ISyncItemCharacteristics* item) override;
  bool CreateMixedDataCharacteristics(qv::ISyncPhysicalSystem* storage,
                                      qv::ISyncPathAttribute* location,
                                      qv::ComPtr<qv::ISyncItemCharacteristics>& out) override;
  bool GetAttributeByID(const CID& key, uint64_t& value) override;
  void SetName(const std::string&) override {}
  bool IsMissing() override;
  bool IsLost() override;
  bool HasOwnLocation() override;
  bool IsSizeKnown() override;
  bool GetHumanReadableName(ITreeItem* item, std::string& name) override;
  uint32_t GetCanHaveChildrenState() override;
  uint64_t GetFiletimeLastWrite() override { return NumberOr(qv::kItemLastWrite, 0); }
  int64_t GetFileSize() override { return static_cast<int64_t>(NumberOr(qv::kItemFileSize, 0)); }
  uint32_t GetFileAttributesWin32() override;
  bool ModifyCharacteristicsByMetaData(CSyncItemBaseCharacteristics* stored,
                                       int64_t tolerance) override;
  void SetFiletimes(uint64_t lastWrite, uint64_t altLastWrite) override;
  void MakeFolder() override;
  uint64_t GetChangeStamp() override {
    return m_spAttributeMap ? NumberOr(qv::kItemChangeStamp, 0) : 0;
  }

  // A number, a string object or an attribute, added under the key.
  bool AddCharacteristic(const CID& key, const DaValue& value);
  // Null removes the key.
  bool AddSpecifiedCharacteristicToMap(const CID& key, qv::ISyncAttribute* attribute);
  bool GetLocationForRealItem(qv::ComPtr<qv::ISyncPathAttribute>& location);
  qv::ISyncAttributeMap* GetAttributeMap() const { return m_spAttributeMap.Get(); }

  void MToString(DaValueList& in, DaValueList& out);

 protected:
  bool GetOwnLocation(ITreeItem*, qv::ComPtr<qv::ISyncPathAttribute>& location) override {
    return GetLocationForRealItem(location);
  }
  int DeserializeFormMember(CReadingContext& context, const DaValue& value,
                            const DaValue& key) override;

 private:
  // A stand-alone map for a state that has none yet.
  bool EnsureAttributeMap();
  uint64_t NumberOr(const CID& key, uint64_t fallback);
  bool SetNumberAttribute(const CID& key, uint64_t value);
  // Replaces the value of an attribute that exists; false when there is none.
  bool ReplaceNumber(const CID& key, uint64_t value);

  qv::ComPtr<qv::ISyncAttributeMap> m_spAttributeMap;
};
