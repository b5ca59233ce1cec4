// A position in one of the storage layer's chains (attribute maps, object
// lists, block buffers, a root's legs): a pointer to the holder's node, valid
// until that element is removed; null before the first and after the last.
#pragma once

namespace qv {

struct SyncPositionNode;
using SyncPosition = SyncPositionNode*;

}  // namespace qv
