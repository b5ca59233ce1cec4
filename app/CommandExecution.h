// Carrying out one command line of the application: the jobs it names to
// synchronise or analyse, its groups, pause and resume, the folder it brings,
// the finish it asks for and the start-up jobs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CSlnDoProfileSync;

namespace qv {
class IJob;
}

namespace qv {

using JobAction = std::function<void(IJob& job)>;

// Applies the action to the named jobs (names or IDs), or to every job that
// is not busy when the list is empty; names that match nothing and busy jobs
// are reported one by one and the rest go on. Answers how many were reported.
size_t StartAssociations(CSlnDoProfileSync* profile, const std::vector<std::string>& names,
                         const JobAction& action);
// The action of "s": the job joins the job collection to be synchronised once.
void SynchronizeItems(IJob& job);
// The action of "a".
void AnalyzeItems(IJob& job);

}  // namespace qv
