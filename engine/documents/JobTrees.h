// Walks over the folders of a job: its super trees in order, those that take
// part in a run, and the tree documents of each in order.
#pragma once

#include <functional>

class CSyncSuperTreeDoc;
class CSyncTreeDoc;

namespace qv {
class IJobDocument;
}

// The live super trees; a visit answering false ends the walk, which then
// answers false.
bool ForEachSuperTree(const qv::IJobDocument& job,
                      const std::function<bool(CSyncSuperTreeDoc&)>& visit);
// The super trees whose trees are all ready, in the job's order: the folders
// a run walks.
bool ForEachParticipatingSuperTree(const qv::IJobDocument& job,
                                   const std::function<bool(CSyncSuperTreeDoc&)>& visit);
// The live tree documents of every super tree.
bool ForEachTree(const qv::IJobDocument& job, const std::function<bool(CSyncTreeDoc&)>& visit);
bool ForEachTree(const CSyncSuperTreeDoc& superTree,
                 const std::function<bool(CSyncTreeDoc&)>& visit);
