/*
 * Keeps one entry per key in an ordered set, links the entries forwards for walks, and adds a hash
 * index of pointers to them once the map is big. Changes by key go through LSet, which works on
 * copies of its arguments, changes the map through Store or RemoveEntry under a raised walk
 * counter, and fires the event after that guard has ended. Set, links and index must agree after
 * every change, since walks follow the links and lookups use the index alone while it has entries.
 */
#include "framework/containers/UnivMap.h"

#include "framework/core/Keys.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/core/Serialization.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"

QV_REGISTER_CLASS(CUnivMap)

CUnivMap::~CUnivMap() { ClearEntries(); }

void CUnivMap::UnregisterObjectID() {
  ClearEntries();
  CCollectionObject::UnregisterObjectID();
}

void CUnivMap::InitMembers() {
  CCollectionObject::InitMembers();
  // The entries are kept when an error is pending after the base class step.
  if (!HasPendingError()) ClearEntries();
}

const CUnivMap::Entry* CUnivMap::FindEntry(const ValueOrderKey& key) const {
  // An index with any entry in it holds all of them, so a miss there is final. One emptied by
  // removals is passed over until IndexEntries fills it again.
  if (m_Index && !m_Index->empty()) {
    auto found = m_Index->find(key);
    return found == m_Index->end() ? nullptr : found->second;
  }
  auto found = m_Entries.find(key);
  return found == m_Entries.end() ? nullptr : &*found;
}

const DaValue* CUnivMap::Lookup(const DaValue& key) const {
  const Entry* entry = FindEntry(OrderKeyOf(key));
  return entry ? &entry->value : nullptr;
}

DaValue CUnivMap::GetMember(const DaValue& key) {
  const DaValue* value = Lookup(key);
  return value ? *value : DaValue();
}

void CUnivMap::Store(const DaValue& key, const DaValue& value) {
  const ValueOrderKey order = OrderKeyOf(key);
  const Entry** indexed = nullptr;
  if (m_Index && !m_Index->empty()) {
    // One hash search both finds a present key and claims the slot for a new one. The slot holds a
    // null pointer until the entry is made below, so no lookup may run in between.
    auto [slot, added] = m_Index->try_emplace(order, nullptr);
    indexed = &slot->second;
    if (!added) {
      (*indexed)->value = value;  // the old value goes while the walk counter is raised
      OnEntryChanged(key, value);
      return;
    }
  }
  // Found first: a new entry is made only for a new key.
  auto entry = m_Entries.lower_bound(order);
  // lower_bound gives the first key not below the new one: either the same key or the entry to
  // insert before, which then serves as the hint. With keys 2 and 6, storing 4 finds 6.
  if (entry != m_Entries.end() && OrderKeyOf(entry->key) == order) {
    entry->value = value;
    OnEntryChanged(key, value);
    return;
  }
  entry = m_Entries.emplace_hint(entry, key, value);
  if (indexed)
    *indexed = &*entry;
  else if (m_Entries.size() >= kIndexedFrom)
    IndexEntries();
  // Storing 4 between 2 and 6 makes 2 point to 4 and 4 to 6, so a walk that has yet to read the
  // link of 2 still meets 4.
  if (entry != m_Entries.begin()) std::prev(entry)->next = const_cast<Entry*>(&*entry);
  if (auto after = std::next(entry); after != m_Entries.end())
    entry->next = const_cast<Entry*>(&*after);
  OnEntryChanged(key, value);
}

const CUnivMap::Entry* CUnivMap::PreviousEntry(const Entry* entry) const {
  auto found = m_Entries.find(OrderKeyOf(entry->key));
  return found == m_Entries.end() || found == m_Entries.begin() ? nullptr : &*std::prev(found);
}

// Runs when the 32nd entry is stored. The index then stays in use even if the map shrinks below
// 32, until the last entry goes. Set entries do not move, so the pointers hold until an entry is
// erased.
void CUnivMap::IndexEntries() {
  if (!m_Index) m_Index = std::make_unique<Index>();
  for (const Entry& each : m_Entries) m_Index->emplace(OrderKeyOf(each.key), &each);
}

void CUnivMap::RemoveEntry(const Entry* entry) {
  const ValueOrderKey order = OrderKeyOf(entry->key);
  // The index and the set are both searched by the key, so this comes before the key is moved out;
  // erasing by iterator compares no keys.
  if (m_Index) m_Index->erase(order);
  auto found = m_Entries.find(order);
  if (found != m_Entries.begin()) std::prev(found)->next = entry->next;
  DaValue key = std::move(const_cast<DaValue&>(found->key));
  DaValue value = std::move(found->value);
  m_Entries.erase(found);
  OnEntryChanged(key, DaValue());
}

void CUnivMap::RemoveEntryAndNotify(const Entry* entry) {
  // Copied because RemoveEntry destroys the entry that holds it.
  const DaValue key = entry->key;
  RemoveEntry(entry);
  if (!HasHandlers(M_OnRemoveKey)) return;
  DaValueList event{PR_Key, key, M_OnRemoveKey};
  FireEvent(event);
}

void CUnivMap::ClearEntries() {
  // Released after the map is empty: releasing may run code that reads it.
  m_Index.reset();
  std::set<Entry, EntryOrder> old = std::move(m_Entries);
  // A moved-from set is in an unspecified state, so it is emptied explicitly.
  m_Entries.clear();
  // During destruction this reaches the empty version of this class, not an override in a derived
  // one.
  OnEntriesCleared();
}

void CUnivMap::LSet(const DaValue& key, const DaValue& value) {
  if (!key.IsNotNull()) {
    QV_GENERAL_ERROR("CUnivMap::LSet");
    return;
  }
  // The arguments may refer to a key or value inside this map that the change destroys; the copies
  // also serve the event.
  const DaValue heldKey = key;
  const DaValue heldValue = value;
  if (heldValue.IsNotNull()) {
    {
      WalkGuard storing(*this);
      Store(heldKey, heldValue);
    }
    if (!HasHandlers(M_OnSetAtKey)) return;
    DaValueList event{PR_Key, heldKey, PR_Value, heldValue, M_OnSetAtKey};
    FireEvent(event);
    return;
  }
  {
    WalkGuard removing(*this);
    QV_CHECK(m_nWalks != 0);
    // The guard above counts as one walk, so a higher count means another one is running and may
    // stand on the entry.
    if (m_nWalks > 1) {
      QV_GENERAL_ERROR("CUnivMap::LSet");
      return;
    }
    if (const Entry* entry = FindEntry(OrderKeyOf(heldKey))) RemoveEntry(entry);
  }
  // An absent key is no error, and the event is fired for it as well.
  if (!HasHandlers(M_OnRemoveKey)) return;
  DaValueList event{PR_Key, heldKey, M_OnRemoveKey};
  FireEvent(event);
}

Position CUnivMap::GetFirstPosition() const {
  return m_Entries.empty() ? nullptr : PositionOf(&*m_Entries.begin());
}

Position CUnivMap::GetLastPosition() const {
  return m_Entries.empty() ? nullptr : PositionOf(&*m_Entries.rbegin());
}

const DaValue& CUnivMap::GetValueAt(Position position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  return EntryAt(position)->value;
}

const DaValue& CUnivMap::GetNextValue(Position& position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  const Entry* entry = EntryAt(position);
  position = entry->next;
  return entry->value;
}

const DaValue& CUnivMap::GetPrevValue(Position& position) const {
  if (!QV_CHECK(position != nullptr)) return NullValue;
  const Entry* entry = EntryAt(position);
  position = PositionOf(PreviousEntry(entry));
  return entry->value;
}

void CUnivMap::GetNextAssoc(Position& position, DaValue& key, DaValue& value) const {
  if (!QV_CHECK(position != nullptr)) return;
  const Entry* entry = EntryAt(position);
  position = entry->next;
  key = entry->key;
  value = entry->value;
}

void CUnivMap::RemoveAtPosition(Position position) {
  if (!QV_CHECK(position != nullptr)) return;
  // No guard is raised here, so a count of 1 is the caller's walk and passes. The entry is
  // destroyed, so that walk must step on before removing it.
  if (m_nWalks > 1) {
    QV_GENERAL_ERROR("CUnivMap::RemoveAtPosition");
    return;
  }
  RemoveEntryAndNotify(EntryAt(position));
}

void CUnivMap::RemoveAllKeys() {
  if (m_nWalks > 0) {
    QV_GENERAL_ERROR("CUnivMap::RemoveAllKeys");
    return;
  }
  ClearEntries();
}

int CUnivMap::GetFirstKey(DaValue& key) const {
  if (m_Entries.empty()) return 0;
  key = m_Entries.begin()->key;
  return 1;
}

int CUnivMap::Serialize(CObjectVisitor& visitor) {
  {
    CWalkToken walk;
    TakeWalkToken(walk);
    // The link is read after the visit, so an entry stored meanwhile under a later key is visited
    // too.
    for (const Entry* entry = EntryAt(GetFirstPosition()); entry; entry = entry->next)
      if (!visitor.Visit(entry->value, entry->key, this)) return 0;
  }
  CSPtr members;
  LToMapOfMembersEx(members, MEMBER_NOT_STORED, 0);
  if (!members) return 1;
  // Members follow the entries under a key of their own, by which DeserializeChildren tells them
  // from entries and hands them to SetMembersFromMap.
  return visitor.Visit(DaValue(members), KEY_CONTAINER_MEMBERS, nullptr) ? 1 : 0;
}

int CUnivMap::DeserializeChildren(CReadingContext&, const DaValue& value, const DaValue& key) {
  if (key.IsKeyEqual(KEY_CONTAINER_MEMBERS))
    return SetMembersFromMap(value, "CUnivMap::DeserializeChildren");
  CID current;
  if (key.IsKey() && MapLegacyKeyID(key.GetKey(), current))
    LSet(current, value);
  else
    LSet(key, value);
  return 1;
}

int CUnivMap::CopyFromOther(CFunc* other) {
  auto* source = dynamic_cast<CUnivMap*>(other);
  if (!QV_CHECK(source != nullptr)) return 1;
  CopyMembers(other);
  if (HasPendingError()) return 1;
  CWalkToken walk;
  // The source is held for the whole loop: LSet can run handlers, and the loop still needs the
  // current entry to reach the next.
  source->TakeWalkToken(walk);
  for (const Entry* entry = EntryAt(source->GetFirstPosition()); entry; entry = entry->next) {
    const DaValue key = DaValue::Duplicate(entry->key);
    const DaValue value = DaValue::Duplicate(entry->value);
    if (HasPendingError()) break;
    LSet(key, value);
    if (HasPendingError()) break;
  }
  // Here 1 means failure, while in Serialize it means success. Entries stored before an error stay
  // in the map.
  return HasPendingError() ? 1 : 0;
}
