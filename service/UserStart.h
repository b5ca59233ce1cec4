// Starts a program as another user, the way a login would set it up: the
// user's groups and ids, a new session, a clean environment, "/" as the
// current folder and /dev/null for the standard streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "service/ProcessTracker.h"

namespace qv {

inline constexpr uint32_t kTrackerFull = 6;

// 0; kTrackerFull when the process runs untracked; or the Win32 code of the
// step that failed, logged under its function's name.
uint32_t StartProgramAsUser(const std::string& account, const std::string& program,
                            const std::vector<std::string>& arguments, ProcessTracker& tracker);

}  // namespace qv
