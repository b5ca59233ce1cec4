// The launcher program, as system tasks and the desktop's autostart start it.
#pragma once

#include <string>

namespace qv {

// The "quelvar" program in the bin/ folder of the installation folder.
std::string LauncherProgramPath();

}  // namespace qv
