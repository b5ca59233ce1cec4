/*
 * Finds the name by the state's form: a path form gives its own, any other state is asked for an
 * attribute map, and a missing map, element or text leaves the result empty.
 */
#include "engine/metadata/StateName.h"

#include "attributes/AttributeHelpers.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"

namespace qv {

std::string StateName(CSyncItemBaseCharacteristics* state) {
  if (auto* file = dynamic_cast<CFileSystemSimilarCharacteristics*>(state)) return file->GetName();
  std::string name;
  auto* generic = dynamic_cast<CSyncItemCharacteristics*>(state);
  ISyncAttributeMap* map = generic ? generic->GetAttributeMap() : nullptr;
  ComPtr<ISyncAttribute> value;
  if (map && Succeeded(map->GetElement(kItemFileName, value.Out())) && value)
    GetStringAttributeText(value.Get(), name);
  return name;
}

}  // namespace qv
