// Starting a command that the user typed as a command.
#pragma once

#include <string_view>

#include "platform/ErrorCodes.h"
#include "platform/Process.h"

// An opening quote of the command has no closing one.
inline constexpr qv::Win32Code kCommandQuoteNotClosed = 10;

// The command's first token (surrounding white space dropped; in double quotes
// it runs to the closing quote, else to the first blank) names the program.
// When its extension is "exe", the program is started directly with the rest,
// split into tokens the same way, as its arguments, and no shell sees them; any
// other command runs through "/bin/sh -c". Only for a text the user typed as a
// command: programs started with data in their arguments take qv::StartProcess.
// Answers 0 or a Win32 error code (not an HRESULT).
qv::Win32Code RunCommandLine(std::string_view command, qv::ProcessId& process);
