// The debugger watching this process, if any.
#pragma once

namespace qv {

// Whether a debugger (any tracer) is attached to this process.
bool IsDebuggerAttached();

// Stops in the attached debugger; does nothing without one, where a break
// would end the process.
void BreakIntoDebugger();

}  // namespace qv
