// Starting programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

using ProcessId = int;

// Starts arguments[0] (looked up in PATH when it holds no "/") with the given
// arguments as they are: no shell sees them. The program gets this process's
// standard input, output and error and no other open file, and default signal
// handling. Answers 0 or a Win32 error code.
Win32Code StartProcess(const std::vector<std::string>& arguments, ProcessId& process);

// Runs a command text that the user typed as a command through "/bin/sh -c".
// Only for such texts: never for a text made from file names or received data.
Win32Code StartUserShellCommand(std::string_view commandText, ProcessId& process);

ProcessId CurrentProcessId();
// Whether a process of that id exists (of any user).
bool IsProcessAlive(ProcessId process);

// The path of this process's program file.
HRESULT ProgramFilePath(std::string& path);

// Waits until a started process ends; its exit code, or 128 plus the number of
// the signal that ended it.
Win32Code WaitForProcess(ProcessId process, int& exitCode);

}  // namespace qv
