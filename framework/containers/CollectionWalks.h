// Walks over containers for code that visits them with functors. Every walk
// but SortList holds a walk token on the container for its whole run (also
// when a functor throws) and ends as soon as an error is pending after a
// functor call. Values are handed over as stored; a caller that keeps one
// copies it. Typed objects are the values' objects of class T; values without
// such an object are passed over.
#pragma once

#include <algorithm>
#include <type_traits>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"

namespace qv::detail {

template <typename T>
T* TypedObjectOf(const DaValue& value) {
  return LiveCast<T>(value.GetPtr());
}

// Calls step(key, value) for every entry, in key order.
template <typename Map, typename H, typename Step>
void WalkEntries(CTTPtr<Map, H>& map, Step&& step) {
  CUnivMap* walked = map.GetSafeFuncPtr();
  CWalkToken walk;
  walked->TakeWalkToken(walk);
  DaValue key, value;
  for (Position position = walked->GetStartPosition(); position;) {
    walked->GetNextAssoc(position, key, value);
    step(key, value);
    if (HasPendingError()) return;
  }
}

// Calls step(position, value) for every element; a step answering false ends the walk.
template <typename Container, typename H, typename Step>
void WalkElements(CTTPtr<Container, H>& container, Step&& step) {
  CCollectionObject* walked = container.GetSafeFuncPtr();
  CWalkToken walk;
  walked->TakeWalkToken(walk);
  for (Position position = walked->GetFirstPosition(); position;) {
    const Position current = position;
    const DaValue& value = walked->GetNextValue(position);
    if (!step(current, value) || HasPendingError()) return;
  }
}

}  // namespace qv::detail

// visit(value, key) for every entry.
template <typename Map, typename H, typename Visit>
void ForEachEntry(CTTPtr<Map, H>& map, Visit&& visit) {
  qv::detail::WalkEntries(map,
                          [&](const DaValue& key, const DaValue& value) { visit(value, key); });
}

// visit(T*) or visit(T*, key) for every entry whose value holds a T.
template <typename T, typename Map, typename H, typename Visit>
void ForEachEntryObject(CTTPtr<Map, H>& map, Visit&& visit) {
  qv::detail::WalkEntries(map, [&](const DaValue& key, const DaValue& value) {
    T* object = qv::detail::TypedObjectOf<T>(value);
    if (!object) return;
    if constexpr (std::is_invocable_v<Visit&, T*, const DaValue&>)
      visit(object, key);
    else
      visit(object);
  });
}

// visit(key) for every entry.
template <typename Map, typename H, typename Visit>
void ForEachKey(CTTPtr<Map, H>& map, Visit&& visit) {
  qv::detail::WalkEntries(map, [&](const DaValue& key, const DaValue&) { visit(key); });
}

// visit(T*) for every element that holds a T.
template <typename T, typename Container, typename H, typename Visit>
void ForEachElement(CTTPtr<Container, H>& container, Visit&& visit) {
  qv::detail::WalkElements(container, [&](Position, const DaValue& value) {
    if (T* object = qv::detail::TypedObjectOf<T>(value)) visit(object);
    return true;
  });
}

// The position of the first element whose T the predicate accepts; null when
// none does or an error is pending.
template <typename T, typename Container, typename H, typename Predicate>
Position FindItem(CTTPtr<Container, H>& container, Predicate&& accepts) {
  Position found = nullptr;
  qv::detail::WalkElements(container, [&](Position position, const DaValue& value) {
    T* object = qv::detail::TypedObjectOf<T>(value);
    if (object && accepts(object)) found = position;
    return found == nullptr;
  });
  return HasPendingError() ? nullptr : found;
}

// The position of the first element (or map entry) whose T the predicate
// rejects; null when all pass or an error is pending.
template <typename T, typename Container, typename H, typename Predicate>
Position FindFirstFailing(CTTPtr<Container, H>& container, Predicate&& accepts) {
  return FindItem<T>(container, [&](T* object) { return !accepts(object); });
}

// Sets every entry into the target and takes it out of the source, which
// announces "M_OnRemoveKey". Answers the number moved; 0 on error.
template <typename Map, typename H, typename Target, typename HT>
int32_t MoveEntriesTo(CTTPtr<Map, H>& source, CTTPtr<Target, HT>& target) {
  CUnivMap* from = source.GetSafeFuncPtr();
  CUnivMap* to = target.GetSafeFuncPtr();
  int32_t moved = 0;
  CWalkToken walk;
  from->TakeWalkToken(walk);
  DaValue key, value;
  for (Position position = from->GetStartPosition(); position;) {
    const Position current = position;
    from->GetNextAssoc(position, key, value);
    to->LSet(key, value);
    if (!HasPendingError()) from->RemoveAtPosition(current);
    if (HasPendingError()) return 0;
    ++moved;
  }
  return moved;
}

// The keys of the entries whose T passes test(object, filterKey), added to a
// new list in `keys` on the first hit. Answers their number; 0 on error.
template <typename T, typename Map, typename H, typename Test>
int32_t CollectKeysWhere(CTTPtr<Map, H>& map, const CID& filterKey, Test&& test,
                         CTTPtr<CUnivList>& keys) {
  qv::detail::WalkEntries(map, [&](const DaValue& key, const DaValue& value) {
    T* object = qv::detail::TypedObjectOf<T>(value);
    if (!object || !test(object, filterKey)) return;
    if (!keys.Peek()) keys.MakeNew();
    keys.GetSafeFuncPtr()->AddItem(key);
  });
  if (HasPendingError() || !keys.Peek()) return 0;
  return keys.Peek()->GetCount();
}

// Sorts the list's values with `less` (not stable) and writes them back into
// the same nodes, unless an error is pending after sorting.
template <typename Less>
void SortList(CTTPtr<CUnivList>& list, Less&& less) {
  CUnivList* sorted = list.GetSafeFuncPtr();
  if (sorted->GetCount() < 2) return;
  std::vector<DaValue> values;
  values.reserve(static_cast<size_t>(sorted->GetCount()));
  for (Position position = sorted->GetHeadPosition(); position;)
    values.push_back(sorted->GetNext(position));
  std::sort(values.begin(), values.end(), less);
  if (HasPendingError()) return;
  size_t index = 0;
  for (Position position = sorted->GetHeadPosition(); position && index < values.size(); ++index) {
    const Position current = position;
    sorted->GetNext(position);
    sorted->SetAt(current, values[index]);
  }
}
