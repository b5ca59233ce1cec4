/*
 * Stores values in an inline buffer that gives way to a heap block when it is full, and builds the
 * lookups and edits of key/value pairs on top. Elements shift as raw bytes, so reference counts
 * change when values are added or removed, not when they move. Call lists take new pairs in front
 * of the method key, while SetByKey appends at the end.
 */
#include "framework/core/DaValueList.h"

#include <cstring>
#include <new>
#include <utility>

#include "framework/errors/Assert.h"

// DaValue is relocatable: its bytes may move without touching reference counts.

DaValueList::DaValueList(const DaValueList& other) {
  Reserve(other.m_nCount);
  for (const DaValue& value : other) Add(value);
}

DaValueList& DaValueList::operator=(const DaValueList& other) {
  if (this == &other) return *this;
  // Clear may run destructors that change the other list, so its elements are copied before
  // anything is released.
  DaValueList copy(other);
  Clear();
  Reserve(copy.m_nCount);
  std::memcpy(static_cast<void*>(m_pItems), copy.m_pItems, copy.m_nCount * sizeof(DaValue));
  m_nCount = copy.m_nCount;
  // The references now belong to this list; a zero count keeps the copy's destructor from
  // releasing them again.
  copy.m_nCount = 0;
  return *this;
}

DaValueList::~DaValueList() {
  Clear();
  if (OwnsHeap()) ::operator delete(m_pItems);
}

void DaValueList::Grow(uint32_t capacity) {
  // From the 12 inline places, a thirteenth element gives 24; a request beyond the double is taken
  // as it is.
  uint32_t grown = m_nCapacity * 2;
  if (grown < capacity) grown = capacity;
  auto* items = static_cast<DaValue*>(::operator new(grown * sizeof(DaValue)));
  std::memcpy(static_cast<void*>(items), m_pItems, m_nCount * sizeof(DaValue));
  if (OwnsHeap()) ::operator delete(m_pItems);
  m_pItems = items;
  m_nCapacity = grown;
}

void DaValueList::InsertAt(uint32_t index, const DaValue& value) {
  if (index > m_nCount) index = m_nCount;
  // The value may be an element of this list, which the steps below move.
  DaValue copy(value);
  Reserve(m_nCount + 1);
  std::memmove(static_cast<void*>(&m_pItems[index + 1]), &m_pItems[index],
               (m_nCount - index) * sizeof(DaValue));
  new (&m_pItems[index]) DaValue(std::move(copy));
  ++m_nCount;
}

void DaValueList::SetPtr(CFunc* object) {
  Clear();
  Add(DaValue::Strong(object));
}

void DaValueList::AddPair(const DaValue& key, const DaValue& value) {
  Add(key);
  Add(value);
}

void DaValueList::InsertPairBeforeMethod(const DaValue& key, const DaValue& value) {
  // The last element is taken to be the method key. Inserting the value and then the key at one
  // index turns [A, 1, M] into [A, 1, key, value, M].
  const uint32_t at = m_nCount == 0 ? 0 : m_nCount - 1;
  InsertAt(at, value);
  InsertAt(at, key);
}

const DaValue* DaValueList::MalformedList() {
  AssertFailed(__FILE__, __LINE__);
  return nullptr;
}

DaValue* DaValueList::FindSlot(const CID& key) { return const_cast<DaValue*>(FindByKey(key)); }

DaValue DaValueList::GetByKey(const CID& key) const {
  if (!QV_CHECK(m_nCount != 0)) return DaValue();
  return LookupByKey(key);
}

void DaValueList::SetByKey(const CID& key, const DaValue& value) {
  if (DaValue* slot = FindSlot(key))
    *slot = value;
  else
    AddPair(key, value);
}

void DaValueList::CollectByKey(const CID& key, DaValueList& target) const {
  target.Clear();
  const DaValue wanted(key);
  for (uint32_t i = 0; i + 1 < m_nCount; i += 2) {
    if (!m_pItems[i].IsKey()) {
      AssertFailed(__FILE__, __LINE__);
      // Values found before the malformed pair stay in the target.
      return;
    }
    if (m_pItems[i].IsKeyEqual(wanted)) target.Add(m_pItems[i + 1]);
  }
}

void DaValueList::GetAllByKey(const CID& key, DaValueList& target) const {
  if (!QV_CHECK(m_nCount != 0)) {
    target.Clear();
    return;
  }
  CollectByKey(key, target);
}

void DaValueList::ParamsFromIDLists(const DaValueList& source) {
  DaValueList keys, values;
  source.CollectByKey(PR_FuncParamID, keys);
  source.CollectByKey(PR_FuncParamValue, values);
  // Once the keys run out the last one is reused: keys A, B with values 1, 2, 3 give A=1, B=2,
  // B=3. Without keys, the values go under PR_Def.
  DaValue key = DaValue(PR_Def);
  for (uint32_t i = 0; i < values.Count(); ++i) {
    if (i < keys.Count()) key = keys[i].IsKey() ? keys[i] : DaValue(NullCID);
    InsertPairBeforeMethod(key, values[i]);
  }
}

void DaValueList::ParamsToIDLists(const DaValueList& source) {
  // The bound leaves out a trailing method key: from [A, 1, M] only A and 1 are taken.
  for (uint32_t i = 0; i + 1 < source.Count(); i += 2) {
    InsertPairBeforeMethod(PR_FuncParamID, source[i]);
    InsertPairBeforeMethod(PR_FuncParamValue, source[i + 1]);
  }
}

void DaValueList::AddPairsNotIn(DaValueList& target, const DaValueList& exclusions) const {
  if (!QV_CHECK(m_nCount != 0)) return;
  for (uint32_t i = 0; i + 1 < m_nCount; i += 2) {
    bool excluded = false;
    // Exclusions are bare keys, not pairs, so every element is compared.
    for (const DaValue& exclusion : exclusions) excluded |= exclusion == m_pItems[i];
    if (!excluded) target.InsertPairBeforeMethod(m_pItems[i], m_pItems[i + 1]);
  }
}

DaValueList MakeDaValueListFromPtr(CFunc* object) {
  DaValueList list;
  list.SetPtr(object);
  return list;
}

DaValueList MakeDaValueList5(const DaValue& k1, const DaValue& v1, const DaValue& k2,
                             const DaValue& v2, const DaValue& method) {
  return DaValueList{k1, v1, k2, v2, method};
}

DaValueList MakeDaValueList9(const DaValue& k1, const DaValue& v1, const DaValue& k2,
                             const DaValue& v2, const DaValue& k3, const DaValue& v3,
                             const DaValue& k4, const DaValue& v4, const DaValue& method) {
  return DaValueList{k1, v1, k2, v2, k3, v3, k4, v4, method};
}
