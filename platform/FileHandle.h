// Open files of the system.
#pragma once

#include <chrono>

namespace qv {

// A file descriptor.
using FileHandle = int;
inline constexpr FileHandle kNoFileHandle = -1;

// Closes an open file; kNoFileHandle is left alone.
void CloseFileHandle(FileHandle handle);

// True once poll reports one of the events (POLLIN, POLLOUT) on the handle
// within the limit; a signal that interrupts the wait does not end it.
bool WaitForHandle(FileHandle handle, short events, std::chrono::milliseconds limit);

}  // namespace qv
