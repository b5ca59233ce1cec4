// Folding metadata chunk records into a stored metadata document: each record
// gives one item of the tree of stored states the times of its last copy.
#pragma once

#include "engine/chunks/ChunkRecord.h"
#include "engine/metadata/Metadata.h"

namespace qv {

// Walks the record's keys down from the document's root, making missing
// states of `stateClass` on the way (folders, the last one a file) and a root
// folder when the document has none, and gives the last state the record's
// times. A later record so overrides an earlier one for the same item. False,
// with a General Error, when a state cannot be made or the record has no key.
bool CombineChunkRecord(CMetadata& metadata, const CID& stateClass, const ChunkRecord& record);

}  // namespace qv
