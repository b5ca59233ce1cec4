/*
 * Builds the launcher's path from the current base folder.
 */
#include "app/LauncherCommand.h"

#include "framework/core/Globals.h"

namespace qv {

std::string LauncherProgramPath() {
  return CThreadGlobals::Instance().BaseFolder() + "/bin/" + kLauncherFileName;
}

}  // namespace qv
