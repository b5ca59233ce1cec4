// Open files of the system.
#pragma once

namespace qv {

// A file descriptor.
using FileHandle = int;
inline constexpr FileHandle kNoFileHandle = -1;

// Closes an open file; kNoFileHandle is left alone.
void CloseFileHandle(FileHandle handle);

}  // namespace qv
