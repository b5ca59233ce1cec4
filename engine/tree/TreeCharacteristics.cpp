/*
 * Helpers for preparing a folder tree: they pick and make its item states, turn a stored buffer
 * into metadata, read the time step from the root item and pass location changes to the tree
 * document. The key from TreeStateClass is what MakeTreeState takes to build a state. They keep no
 * state of their own and tell failure by a null pointer or 0.
 */
#include "engine/tree/TreeCharacteristics.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "engine/metadata/SyncItemCharacteristics.h"
#include "framework/core/ClassRegistry.h"
#include "settings/documents/SettingsFormat.h"
#include "storage/StorageKinds.h"

namespace qv {

CID TreeStateClass(int32_t similarType, ISyncPhysicalSystem* storage) {
  if (similarType != 0) return CSyncItemCharacteristics::ClassKey();
  // The storage is asked for its type only when similarType is 0; types 11 and 17 then get the ID
  // form.
  const int32_t type = GetEffectiveExplicitType(storage);
  return type == 11 || type == 17 ? CFileSystemIDSimilarCharacteristics::ClassKey()
                                  : CFileSystemSimilarCharacteristics::ClassKey();
}

CTTPtr<CSyncItemBaseCharacteristics> MakeTreeState(const CID& stateClass, bool folder) {
  CTTPtr<CSyncItemBaseCharacteristics> state(
      dynamic_cast<CSyncItemBaseCharacteristics*>(CreateObjectByClassKey(stateClass).Get()));
  // An object of another class fails the cast and leaves state null, so Peek is tested first.
  if (state.Peek() && folder) state.Peek()->MakeFolder();
  return state;
}

CTTPtr<CMetadata> ReadStoredMetadata(ISyncBuffer* buffer, int& packing) {
  packing = kUnreadable;
  const ByteSpans blocks = SpansOf(buffer);
  if (blocks.empty() || blocks.front().empty()) {
    AddWrongFormatError("The stored metadata is empty");
    return {};
  }
  size_t offset = 0;
  packing = CXMLSerializerDefinition::ParsePackedHeader(blocks.front().data(),
                                                        blocks.front().size(), offset);
  CTTPtr<CMetadata> metadata = ReadMetadata(blocks, kMetadataFileName);
  // The header can parse while the body does not; resetting packing keeps a null result paired
  // with kUnreadable.
  if (!metadata.Peek()) packing = kUnreadable;
  return metadata;
}

int64_t TimeStepOfRoot(ISyncItemCharacteristics* root) {
  ComPtr<ISyncNumberAttribute> step;
  uint64_t value = 0;
  if (!root || Failed(GetAttributeFromMap(root, kItemTimeStep, step)) || !step ||
      Failed(step->Get(&value)))
    return 0;
  return static_cast<int64_t>(value);
}

int32_t ChangeTreeCharacteristicsFromPhysicalSystem(CSyncTreeDoc& document,
                                                    ISyncPhysicalSystem* storage) {
  // A storage publishes what changed of its location (renewed sign-in
  // tokens) in its own attribute map; the document takes what its device
  // leg holds.
  const auto attributes = QueryAs<ISyncAttributeMap>(storage);
  if (!attributes) return 0;
  return document.ChangeTreeCharacteristicsFromPhysicalSystem(attributes.Get()) > 0 ? 1 : 0;
}

}  // namespace qv
