/*
 * Keeps one number for the whole run in a global object stored under its class key. The setter
 * creates that object only if none is found, and the query reads it back.
 */
#include "settings/model/SettingsStateMaster.h"

#include "framework/core/FuncPtr.h"
#include "framework/core/Globals.h"

QV_REGISTER_CLASS(CSettingsStateMaster)

namespace qv {
namespace {

CSettingsStateMaster* StoredSettingsState() {
  // The class key is compared before the cast, so an object of another class stored there counts
  // as no state.
  CFunc* object = LookupGlobalObject(CSettingsStateMaster::ClassKey()).GetPtr();
  return object && object->GetClassKey() == CSettingsStateMaster::ClassKey()
             ? static_cast<CSettingsStateMaster*>(object)
             : nullptr;
}

}  // namespace

void SetSettingsState(int32_t state) {
  if (StoredSettingsState()) return;
  CTTPtr<CSettingsStateMaster> master(CreateObjectByClassKey(CSettingsStateMaster::ClassKey()));
  if (!master.Peek()) return;
  master->m_nSettingsState = state;
  SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue(master));
}

bool AreSettingsAdministrated() {
  // Before a state is stored the answer is false.
  const CSettingsStateMaster* master = StoredSettingsState();
  return master && master->m_nSettingsState == kSettingsStateAdministered;
}

}  // namespace qv
