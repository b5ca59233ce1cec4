/*
 * Keeps two separate sets of class keys, filled by the register functions and queried by the
 * matching tests. Neither set implies the other, so a class registered only as importable is not
 * serializable. Registering a key twice changes nothing.
 */
#include "settings/documents/SerializableClasses.h"

#include <unordered_set>

#include "framework/containers/UnivList.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/values/DaString.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/TypeBytebuf.h"

namespace {

// Filled while the library loads, from every unit that registers a class.
std::unordered_set<CID, CIDHash>& SerializableClasses() {
  // Built on the first call, so a registration during static initialisation finds the set ready
  // whichever unit is initialised first.
  static std::unordered_set<CID, CIDHash> classes;
  return classes;
}

std::unordered_set<CID, CIDHash>& ImportableClasses() {
  static std::unordered_set<CID, CIDHash> classes;
  return classes;
}

}  // namespace

void RegisterSerializableClass(const CID& classKey) { SerializableClasses().insert(classKey); }

bool IsSerializableClass(const CID& classKey) { return SerializableClasses().count(classKey) != 0; }

void RegisterImportableClass(const CID& classKey) { ImportableClasses().insert(classKey); }

bool IsImportableClass(const CID& classKey) { return ImportableClasses().count(classKey) != 0; }

QV_REGISTER_SERIALIZABLE_CLASS(CUnivMap)
QV_REGISTER_SERIALIZABLE_CLASS(CUnivList)
QV_REGISTER_SERIALIZABLE_CLASS(CUnivOrderedMap)
QV_REGISTER_SERIALIZABLE_CLASS(CDaString)
QV_REGISTER_SERIALIZABLE_CLASS(CDaUTF8String)
QV_REGISTER_SERIALIZABLE_CLASS(CTypeBytebuf)
