// The paths every part of the service shares, worked out once per process
// (the data folder on each call). Folders end with "/".
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// The running program's full path, its folder, and its file name without
// folder and extension.
const std::string& GetModulePath();
const std::string& GetModuleFolder();
const std::string& GetProgramName();

// Where event files and credential files live: $STATE_DIRECTORY (the
// service manager's state folder of the unit), else /var/lib/brindlevane/;
// created 0700 when missing.
std::string GetServiceDataFolder();

// The application's launcher, beside this program.
const std::string& GetGuiProgramPath();

// The size of every request buffer and the bound of every record.
size_t GetSharedPageSize();

}  // namespace qv
