// The sync graph a folder brought into the run, as the job's joined graph
// keeps it.
#pragma once

#include "framework/core/CID.h"

class CSlnDoAssocSync;
class CSyncGraph;
class CSyncSuperTreeDoc;

namespace qv {

// The folder's stored graph ("M_GetSyncGraphBySuperTree" of the job); null
// when the job keeps none for it. An error may be left pending.
CSyncGraph* StoredGraphOf(CSlnDoAssocSync& job, CSyncSuperTreeDoc& superTree);
// The session of that graph's head; the null key without a graph or head.
CID StoredGraphHead(CSlnDoAssocSync& job, CSyncSuperTreeDoc& superTree);

}  // namespace qv
