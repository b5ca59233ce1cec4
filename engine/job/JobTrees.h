// Walks over the folders of a job: its super trees in order, and the tree
// documents of each in order.
#pragma once

#include <functional>

class CSlnDoAssocSync;
class CSyncSuperTreeDoc;
class CSyncTreeDoc;

// The live super trees; a visit answering false ends the walk, which then
// answers false.
bool ForEachSuperTree(const CSlnDoAssocSync& job,
                      const std::function<bool(CSyncSuperTreeDoc&)>& visit);
// The live tree documents of every super tree.
bool ForEachTree(const CSlnDoAssocSync& job, const std::function<bool(CSyncTreeDoc&)>& visit);
bool ForEachTree(const CSyncSuperTreeDoc& superTree,
                 const std::function<bool(CSyncTreeDoc&)>& visit);
