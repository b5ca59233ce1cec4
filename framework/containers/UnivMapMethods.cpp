// The methods of the keyed map.
#include "framework/containers/CollectionIteration.h"
#include "framework/containers/CollectionText.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/Keys.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

QV_REGISTER_METHOD(CUnivMap, GetKeyCount)
QV_REGISTER_METHOD(CUnivMap, GetFirstItem)
QV_REGISTER_METHOD(CUnivMap, GetLastItem)
QV_REGISTER_METHOD(CUnivMap, GetNextItem)
QV_REGISTER_METHOD(CUnivMap, GetPrevItem)
QV_REGISTER_METHOD(CUnivMap, GetAnyKey)
QV_REGISTER_METHOD(CUnivMap, RemoveAllKeys)
QV_REGISTER_METHOD(CUnivMap, ToString)
QV_REGISTER_METHOD(CUnivMap, IterateKeys)
QV_REGISTER_METHOD(CUnivMap, AddAnythingToStringBuf)
QV_REGISTER_METHOD(CUnivMap, ToMapOfMembers)
QV_REGISTER_METHOD(CUnivMap, CopyKeyFromOtherMap)

namespace {
const ContainerTextForm kMapTextForm{"Map(%d) %s\n", M_IterateKeys, "CUnivMap::MToString",
                                     "CUnivMap::MAddAnythingToStringBuf"};
}  // namespace

void CUnivMap::MGetKeyCount(DaValueList&, DaValueList& out) { out.SetDef(GetKeyCount()); }

void CUnivMap::MGetFirstItem(DaValueList&, DaValueList& out) {
  DaValue key;
  // The answer is the key, not the value under it; an empty map leaves out untouched.
  if (GetFirstKey(key)) out.SetDef(key);
}

// Asking a map for its last, next or previous item by message is an error and gives no answer;
// walks in C++ use positions instead.
void CUnivMap::MGetLastItem(DaValueList&, DaValueList&) {
  QV_GENERAL_ERROR("CUnivMap::MGetLastItem");
}
void CUnivMap::MGetNextItem(DaValueList&, DaValueList&) {
  QV_GENERAL_ERROR("CUnivMap::MGetNextItem");
}
void CUnivMap::MGetPrevItem(DaValueList&, DaValueList&) {
  QV_GENERAL_ERROR("CUnivMap::MGetPrevItem");
}

void CUnivMap::MGetAnyKey(DaValueList& in, DaValueList& out) { MGetFirstItem(in, out); }

void CUnivMap::MRemoveAllKeys(DaValueList&, DaValueList&) {
  if (m_Entries.empty()) return;
  // With no subscriber the whole map can go at once. Otherwise each key goes through LSet, and the
  // first key is read afresh every round because a handler may have changed the map. A pending
  // error ends that loop and leaves the remaining entries in place.
  if (!HasHandlers(M_OnRemoveKey)) {
    RemoveAllKeys();
    return;
  }
  // One removal at a time, so that every key is announced, smallest first.
  while (!m_Entries.empty() && !HasPendingError()) LSet(DaValue(m_Entries.begin()->key), NullValue);
}

void CUnivMap::MToString(DaValueList& in, DaValueList& out) {
  ContainerToString(*this, kMapTextForm, in, out);
}

void CUnivMap::MAddAnythingToStringBuf(DaValueList& in, DaValueList&) {
  const DaValue key = in.LookupByKey(PR_Key);
  AppendElementText(in, &key, in.LookupByKey(PR_Value), kMapTextForm);
}

// Calls the callback with each key and value in key order or, without a callback, calls each value
// that is an object. The answer to a call can remove the entry, replace its value or end the walk.
void CUnivMap::MIterateKeys(DaValueList& in, DaValueList& out) {
  static constexpr const char* kPlace = "CUnivMap::MIterateKeys";
  CIterationCall call;
  if (!call.Prepare(in, kPlace)) return;
  WalkGuard walk(*this);
  for (const Entry* entry = EntryAt(GetStartPosition()); entry;) {
    const Entry* current = entry;
    // Stepped on before the call, since the answer may remove the current entry. A key stored
    // during the call just behind the current one is therefore not visited.
    entry = entry->next;
    if (!entry) call.SetParameter(PR_FlagLast, TrueValue);
    const DaValue key = current->key;
    DaValueList answer;
    if (CFunc* callback = call.Callback()) {
      call.SetParameter(PR_Key, key);
      call.SetParameter(PR_Value, current->value);
      if (!call.CallOn(callback, answer)) return;
    } else {
      if (!current->value.IsObject()) continue;
      const DaValue target = current->value;
      call.SetParameter(PR_Value, target);
      if (!call.CallOn(target.GetPtr(), answer)) return;
    }
    if (!call.Collect(answer, kPlace)) return;
    if (Answers(answer, PR_FlagRemove)) {
      // The guard of this method counts as one walk, so only a further walk forbids the removal.
      // LSet with a null value would not do here: its own guard would raise the count to 2 and it
      // would refuse.
      if (m_nWalks > 1) {
        QV_GENERAL_ERROR(kPlace);
        return;
      }
      RemoveEntryAndNotify(current);
    } else if (const DaValue replacement = answer.LookupByKey(PR_Replacement);
               replacement.IsNotNull()) {
      // Storing is allowed during a walk; the key is present, so the entry and its links stay and
      // only the value changes.
      LSet(key, replacement);
    }
    // Checked last, so the answer that stops the walk still has its removal or replacement carried
    // out. Stopping reaches WriteResults, while a failed call returns without it.
    if (Answers(answer, PR_FlagStop)) break;
  }
  call.WriteResults(out);
}

void CUnivMap::MToMapOfMembers(DaValueList&, DaValueList& out) {
  // The answer is this very map and not a copy, so changes made through it show here.
  out.SetDef(DaValue::Strong(this));
}

void CUnivMap::MCopyKeyFromOtherMap(DaValueList& in, DaValueList&) {
  const DaValue key = in.LookupByKey(PR_Key);
  if (!key.IsNotNull()) {
    AddGeneralError("PR_Key parameter is not supplied");
    return;
  }
  const DaValue value = in.LookupByKey(PR_Value);
  if (!value.IsNotNull()) {
    AddGeneralError("PR_Value parameter is not supplied");
    return;
  }
  // Only the value is duplicated; the key is stored as given. With an error pending nothing is
  // stored, and an earlier entry under the key survives.
  const DaValue copy = DaValue::Duplicate(value);
  if (!HasPendingError()) LSet(key, copy);
}
