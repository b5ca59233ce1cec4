// DaValueList: an ordered list of values. A method's input list holds
// key/value pairs followed by the method key; an output list holds pairs only.
// Lists live on the caller's stack, so the first elements are stored inline.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>

#include "framework/core/DaValue.h"

inline constexpr CID PR_Def("PR_Def");
inline constexpr CID PR_FuncParamID("PR_FuncParamID");
inline constexpr CID PR_FuncParamValue("PR_FuncParamValue");

class DaValueList {
 public:
  DaValueList() = default;
  explicit DaValueList(const DaValue& value) { Add(value); }
  DaValueList(std::initializer_list<DaValue> values) {
    Reserve(static_cast<uint32_t>(values.size()));
    for (const DaValue& value : values) Add(value);
  }
  DaValueList(const DaValueList& other);
  DaValueList& operator=(const DaValueList& other);
  virtual ~DaValueList();

  uint32_t Count() const { return m_nCount; }
  bool IsEmpty() const { return m_nCount == 0; }
  const DaValue& operator[](uint32_t index) const { return m_pItems[index]; }
  DaValue& operator[](uint32_t index) { return m_pItems[index]; }
  const DaValue* begin() const { return m_pItems; }
  const DaValue* end() const { return m_pItems + m_nCount; }
  const DaValue& Last() const { return m_pItems[m_nCount - 1]; }

  void Clear() {
    // One element at a time, each after it has left the list: releasing may
    // run destructors that look at this list again.
    while (m_nCount > 0) RemoveLast();
  }
  void Add(const DaValue& value) { Add(DaValue(value)); }
  void Add(DaValue&& value) {
    if (m_nCount == m_nCapacity) Grow(m_nCount + 1);
    new (&m_pItems[m_nCount]) DaValue(std::move(value));
    ++m_nCount;
  }
  void InsertAt(uint32_t index, const DaValue& value);
  void RemoveLast() {
    if (m_nCount == 0) return;
    DaValue last(std::move(m_pItems[--m_nCount]));
    m_pItems[m_nCount].~DaValue();
  }
  // Clears the list and stores one strong reference.
  void SetPtr(CFunc* object);

  void AddPair(const DaValue& key, const DaValue& value);
  void InsertPairBeforeMethod(const DaValue& key, const DaValue& value);
  void SetByKey(const CID& key, const DaValue& value);
  void SetDef(const DaValue& value) { SetByKey(PR_Def, value); }

  // The value of the first pair with the key, else the null value. GetByKey
  // treats an empty list as a violated check; LookupByKey does not.
  DaValue GetByKey(const CID& key) const;
  DaValue LookupByKey(const CID& key) const {
    const DaValue* found = FindByKey(key);
    return found ? *found : DaValue();
  }
  // A pointer to the stored value of the first pair with the key, or null.
  // The pair walk: keys stand at even positions, a trailing method key ends
  // it, and a non-key in a key position means the list is malformed.
  const DaValue* FindByKey(const CID& key) const {
    const DaValue wanted(key);
    for (uint32_t i = 0; i + 1 < m_nCount; i += 2) {
      const DaValue& candidate = m_pItems[i];
      if (!candidate.IsKey()) return MalformedList();
      if (candidate.IsKeyEqual(wanted)) return &m_pItems[i + 1];
    }
    return nullptr;
  }
  void GetAllByKey(const CID& key, DaValueList& target) const;
  void CollectByKey(const CID& key, DaValueList& target) const;
  void GetAllDefs(DaValueList& target) const { CollectByKey(PR_Def, target); }

  void ParamsFromIDLists(const DaValueList& source);
  void ParamsToIDLists(const DaValueList& source);
  void AddPairsNotIn(DaValueList& target, const DaValueList& exclusions) const;

 private:
  static constexpr uint32_t kInlineCapacity = 12;

  void Reserve(uint32_t capacity) {
    if (capacity > m_nCapacity) Grow(capacity);
  }
  void Grow(uint32_t capacity);
  static const DaValue* MalformedList();
  DaValue* FindSlot(const CID& key);
  bool OwnsHeap() const { return m_pItems != reinterpret_cast<const DaValue*>(m_Inline); }

  DaValue* m_pItems = reinterpret_cast<DaValue*>(m_Inline);
  uint32_t m_nCount = 0;
  uint32_t m_nCapacity = kInlineCapacity;
  alignas(DaValue) unsigned char m_Inline[kInlineCapacity * sizeof(DaValue)];
};

DaValueList MakeDaValueListFromPtr(CFunc* object);
DaValueList MakeDaValueList5(const DaValue& k1, const DaValue& v1, const DaValue& k2,
                             const DaValue& v2, const DaValue& method);
DaValueList MakeDaValueList9(const DaValue& k1, const DaValue& v1, const DaValue& k2,
                             const DaValue& v2, const DaValue& k3, const DaValue& v3,
                             const DaValue& k4, const DaValue& v4, const DaValue& method);
