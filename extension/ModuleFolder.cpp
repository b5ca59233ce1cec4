/*
 * Finds the launcher by asking the dynamic loader which file holds this very function, then
 * resolving links before taking that file's folder.
 */
#include "extension/ModuleFolder.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "platform/InstalledNames.h"
#include "platform/Paths.h"

namespace qv::ludmoor {

std::string LauncherBesideModule() {
  Dl_info module;
  if (dladdr(reinterpret_cast<void*>(&LauncherBesideModule), &module) == 0 || !module.dli_fname)
    return {};
  char real[PATH_MAX];
  if (!realpath(module.dli_fname, real)) return {};
  return JoinPath(SplitPath(real).parent, kLauncherFileName);
}

}  // namespace qv::ludmoor
