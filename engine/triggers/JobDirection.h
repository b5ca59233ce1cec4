// Which way a job synchronises: both ways, or from one winning folder.
#pragma once

#include "framework/core/FuncPtr.h"

class CSlnDoAssocSync;
class CSyncSuperTreeDoc;

namespace qv {

// The folder the job's "winner_tree_id" names; empty both ways, and for an ID
// that names none of the job's folders.
CTTPtr<CSyncSuperTreeDoc> WinningSuperTree(const CSlnDoAssocSync& job);

}  // namespace qv
