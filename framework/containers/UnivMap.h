// CUnivMap: values under keys, one entry per key, walked in the byte-wise key
// order of ValueOrder.h (not insertion order). Keys are as a rule name keys,
// but any value except a reference without object can be one. Fires
// "M_OnSetAtKey" and "M_OnRemoveKey" to subscribers.
#pragma once

#include <memory>
#include <set>
#include <unordered_map>

#include "framework/containers/CollectionObject.h"
#include "framework/containers/ValueOrder.h"

inline constexpr CID M_GetAnyKey("M_GetAnyKey");
inline constexpr CID M_RemoveAllKeys("M_RemoveAllKeys");
inline constexpr CID M_CopyKeyFromOtherMap("M_CopyKeyFromOtherMap");

class CUnivMap : public CCollectionObject {
  QV_DECLARE_CLASS(CUnivMap, CFuncWEvents)
 public:
  CUnivMap() = default;
  ~CUnivMap() override;

  void UnregisterObjectID() override;
  void InitMembers() override;
  DaValue GetMember(const DaValue& key) override;
  // A value stores the entry and fires "M_OnSetAtKey"; the null value removes
  // it and fires "M_OnRemoveKey", unless a walk runs (then it is refused).
  void LSet(const DaValue& key, const DaValue& value) override;
  int Serialize(CObjectVisitor& visitor) override;
  int DeserializeChildren(CReadingContext& context, const DaValue& value,
                          const DaValue& key) override;
  int CopyFromOther(CFunc* other) override;

  Position GetFirstPosition() const override;
  Position GetLastPosition() const override;
  const DaValue& GetValueAt(Position position) const override;
  const DaValue& GetNextValue(Position& position) const override;
  const DaValue& GetPrevValue(Position& position) const override;
  int32_t GetCount() const override { return GetKeyCount(); }
  void AddItem(const DaValue& value) override { LSet(value, value); }
  // Refused while another walk than the caller's holds the map.
  void RemoveAtPosition(Position position) override;

  int32_t GetKeyCount() const { return static_cast<int32_t>(m_Entries.size()); }
  Position GetStartPosition() const { return GetFirstPosition(); }
  void GetNextAssoc(Position& position, DaValue& key, DaValue& value) const;
  // No events. Refused while a walk holds the map.
  void RemoveAllKeys();
  int GetFirstKey(DaValue& key) const;
  // The stored value under the key, or null; valid while the entry stays.
  const DaValue* Lookup(const DaValue& key) const;

  void MGetKeyCount(DaValueList& in, DaValueList& out);
  void MGetFirstItem(DaValueList& in, DaValueList& out);
  void MGetLastItem(DaValueList& in, DaValueList& out);
  void MGetNextItem(DaValueList& in, DaValueList& out);
  void MGetPrevItem(DaValueList& in, DaValueList& out);
  void MGetAnyKey(DaValueList& in, DaValueList& out);
  void MRemoveAllKeys(DaValueList& in, DaValueList& out);
  void MToString(DaValueList& in, DaValueList& out);
  void MIterateKeys(DaValueList& in, DaValueList& out);
  void MAddAnythingToStringBuf(DaValueList& in, DaValueList& out);
  void MToMapOfMembers(DaValueList& in, DaValueList& out);
  void MCopyKeyFromOtherMap(DaValueList& in, DaValueList& out);

 protected:
  // Told after the entry under the key took the value (null: the entry
  // went), and after every entry went at once, so that a map may keep the
  // few entries it reads most where reading them costs no search.
  virtual void OnEntryChanged(const DaValue& key, const DaValue& value) {}
  virtual void OnEntriesCleared() {}

 private:
  // Entries are ordered by their key in the set and linked forwards in that
  // order, so walks step without searching; a step back searches (it is
  // rare, and a link back would make every entry a size class bigger).
  struct Entry : CPositionNode {
    Entry(const DaValue& k, const DaValue& v) : key(k), value(v) {}
    DaValue key;
    mutable DaValue value;
    mutable Entry* next = nullptr;
  };
  struct EntryOrder {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const {
      return OrderKeyOf(a.key) < OrderKeyOf(b.key);
    }
    bool operator()(const Entry& a, const ValueOrderKey& b) const { return OrderKeyOf(a.key) < b; }
    bool operator()(const ValueOrderKey& a, const Entry& b) const { return a < OrderKeyOf(b.key); }
  };

  // From this size on, lookups go through a hash index beside the ordered set.
  static constexpr size_t kIndexedFrom = 32;

  static const Entry* EntryAt(Position position) { return static_cast<const Entry*>(position); }
  const Entry* FindEntry(const ValueOrderKey& key) const;
  static Position PositionOf(const Entry* entry) { return const_cast<Entry*>(entry); }
  // The entry before, or null for the first.
  const Entry* PreviousEntry(const Entry* entry) const;
  void Store(const DaValue& key, const DaValue& value);
  // Takes the entry out; its key and value are released after it has left.
  void RemoveEntry(const Entry* entry);
  void RemoveEntryAndNotify(const Entry* entry);
  void ClearEntries();

  void IndexEntries();

  using Index = std::unordered_map<ValueOrderKey, const Entry*, ValueOrderKeyHash>;
  std::set<Entry, EntryOrder> m_Entries;
  // Made for big maps only: most maps (a file's children, a small record) stay
  // far below the size where it pays, and an empty table would cost every one.
  std::unique_ptr<Index> m_Index;
};
