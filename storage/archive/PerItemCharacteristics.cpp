/*
 * Wraps the item of a stored file so that it carries the ID of the plain name while its
 * attributes, location, size and time come from the wrapped item. Calls go straight through to
 * m_spStored, which must be set first; only the ID is worked out here, from m_StrNativeName. Two
 * free functions beside the class read and write the special state that an item carries as a
 * number attribute.
 */
#include "storage/archive/PerItemCharacteristics.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemId.h"
#include "attributes/SyncErrors.h"
#include "platform/Format.h"

namespace qv {

// Every operation but the item ID is the stored file's.
#define QV_FORWARD(operation, call)                                                         \
  do {                                                                                      \
    if (!m_spStored)                                                                        \
      return ReportGeneralErrorAt("CSyncStorageArchivePerItemCharacteristics::" #operation, \
                                  __LINE__);                                                \
    return m_spStored->call;                                                                \
  } while (false)

// The macro returns on both of its paths, so a statement placed after it would not run. Without a
// stored item the out-parameters stay untouched.
HRESULT CSyncStorageArchivePerItemCharacteristics::GetCount(int32_t* count) {
  QV_FORWARD(GetCount, GetCount(count));
}
// Positions belong to the stored item's map and pass through unchanged, so use them only with this
// same item.
HRESULT CSyncStorageArchivePerItemCharacteristics::GetHeadPosition(SyncPosition* position) {
  QV_FORWARD(GetHeadPosition, GetHeadPosition(position));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetTailPosition(SyncPosition* position) {
  QV_FORWARD(GetTailPosition, GetTailPosition(position));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetNext(SyncPosition* position,
                                                           IComUnknown** element) {
  QV_FORWARD(GetNext, GetNext(position, element));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetPrev(SyncPosition* position,
                                                           IComUnknown** element) {
  QV_FORWARD(GetPrev, GetPrev(position, element));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::RemoveElementByPosition(SyncPosition position) {
  QV_FORWARD(RemoveElementByPosition, RemoveElementByPosition(position));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::RemoveAll() {
  QV_FORWARD(RemoveAll, RemoveAll());
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetNextAssoc(SyncPosition* position, CID* id,
                                                                ISyncAttribute** value) {
  QV_FORWARD(GetNextAssoc, GetNextAssoc(position, id, value));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetElement(const CID& id,
                                                              ISyncAttribute** value) {
  QV_FORWARD(GetElement, GetElement(id, value));
}
// Writes land in the stored item itself, not in a copy, so SetConflictState called on this wrapper
// marks the stored item.
HRESULT CSyncStorageArchivePerItemCharacteristics::SetElement(const CID& id,
                                                              ISyncAttribute* value) {
  QV_FORWARD(SetElement, SetElement(id, value));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::RemoveElementByKey(const CID& id) {
  QV_FORWARD(RemoveElementByKey, RemoveElementByKey(id));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetSimilarType(int32_t* type) {
  QV_FORWARD(GetSimilarType, GetSimilarType(type));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetLocation(ISyncPathAttribute** location) {
  QV_FORWARD(GetLocation, GetLocation(location));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetSize(ISyncAttribute** size) {
  QV_FORWARD(GetSize, GetSize(size));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::GetLastModificationTime(ISyncAttribute** time) {
  QV_FORWARD(GetLastModificationTime, GetLastModificationTime(time));
}
HRESULT CSyncStorageArchivePerItemCharacteristics::IsCollection(int32_t* collection) {
  QV_FORWARD(IsCollection, IsCollection(collection));
}
// Replaces the content of the stored item only: m_StrNativeName and an ID already cached stay as
// they were.
HRESULT CSyncStorageArchivePerItemCharacteristics::Assign(ISyncItemCharacteristics* other) {
  QV_FORWARD(Assign, Assign(other));
}

#undef QV_FORWARD

HRESULT CSyncStorageArchivePerItemCharacteristics::GetAttrubuteID(CID* id) {
  if (!id)
    return ReportGeneralErrorAt("CSyncStorageArchivePerItemCharacteristics::GetAttrubuteID",
                                __LINE__);
  // NullCID marks an ID not yet computed. The first call derives it from the name and later calls
  // reuse it, so the name must be set before then. On failure the caller's id is not written.
  if (m_ItemId == NullCID) {
    const HRESULT hr = AttributeIDFromName(m_StrNativeName.c_str(), &m_ItemId);
    if (Failed(hr)) return hr;
  }
  *id = m_ItemId;
  return S_OK;
}

// Answers 0 for a null item, a failed look-up and a missing attribute alike, so callers cannot
// tell these from a stored 0.
int32_t ReadSpecialState(ISyncItemCharacteristics* item) {
  ComPtr<ISyncNumberAttribute> state;
  uint64_t number = 0;
  if (item && Succeeded(GetAttributeFromMap(item, kStorageSpecialState, state)) && state)
    state->Get(&number);
  return static_cast<int32_t>(number);
}

HRESULT SetConflictState(ISyncItemCharacteristics* item, int32_t state) {
  if (!item) return E_FAIL;
  ComPtr<ISyncAttribute> value;
  // A negative state survives the widening: -1 is stored as the largest 64-bit value, and the cast
  // in ReadSpecialState turns it back into -1.
  const HRESULT hr = MakeNumberAttribute(kStorageSpecialState, static_cast<uint64_t>(state), value);
  if (Failed(hr)) return hr;
  return item->SetElement(kStorageSpecialState, value.Get());
}

}  // namespace qv
