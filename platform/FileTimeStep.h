// The step of the modification times a file system keeps.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// In FILETIME units: 1 where the file system keeps times to 100 ns or finer,
// 20,000,000 on FAT's two seconds. Found by making the new file `path`,
// giving it a time no coarser clock can hold, reading that back and removing
// the file; 0 when the file cannot be made or keeps no time within two
// seconds of the one given.
int64_t ProbeFileTimeStep(const std::string& path);

}  // namespace qv
