// What the opening of a run's trees asks of the job's run: how many of the
// job's folders take part, and the message that ends a run which has fewer
// than two. The run installs its own when the library loads; until then the
// folders whose trees are all present take part, and the message is the
// job's stop with the ignored-run note.
#pragma once

#include <cstdint>

class CSlnDoAssocSync;

namespace qv::controller {

struct JobRunServices {
  int64_t (*readySuperTreeCount)(CSlnDoAssocSync& job);
  void (*createIgnoreSyncActionMessage)(CSlnDoAssocSync& job);
};

const JobRunServices& RunServices();
// Installs other services; the previous ones are returned.
JobRunServices InstallJobRunServices(const JobRunServices& services);

}  // namespace qv::controller
