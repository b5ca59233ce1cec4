// Where the module lies. The file manager loads it through a link in its own
// extension folder, so the launcher is looked for beside the file the link
// leads to.
#pragma once

#include <string>

namespace qv::ludmoor {

// The launcher in the folder of the module's real path; empty when the
// module's path cannot be had.
std::string LauncherBesideModule();

}  // namespace qv::ludmoor
