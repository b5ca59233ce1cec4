// Small pieces of a tree's preparing: the class of its item states, a new
// state, the stored metadata read from a buffer, the step of the storage's
// times, and what a session tells the tree document about its location.
#pragma once

#include <cstdint>

#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/Metadata.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// The storage's states are kept in the generic form when it does not behave
// like a file system, with item IDs on the storages that name items by ID.
CID TreeStateClass(int32_t similarType, ISyncPhysicalSystem* storage);
// A new state of the class, a folder when asked; null when it cannot be made.
CTTPtr<CSyncItemBaseCharacteristics> MakeTreeState(const CID& stateClass, bool folder);
// The metadata a read buffer holds and the packing form it was found in;
// null, with the reader's error pending, when the buffer holds no metadata.
CTTPtr<CMetadata> ReadStoredMetadata(ISyncBuffer* buffer, int& packing);
// The step of the times the storage keeps, as the root item of its session
// tells it; 0 when it does not.
int64_t TimeStepOfRoot(ISyncItemCharacteristics* root);
// 1 when the storage's attributes changed the document's path characteristics.
int32_t ChangeTreeCharacteristicsFromPhysicalSystem(CSyncTreeDoc& document,
                                                    ISyncPhysicalSystem* storage);

}  // namespace qv
