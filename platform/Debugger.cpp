/*
 * Looks for a tracer in the kernel's status text of this process and raises a trap only when one
 * is found.
 */
#include "platform/Debugger.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace qv {

bool IsDebuggerAttached() {
  std::ifstream status("/proc/self/status");
  const std::string field = "TracerPid:";
  for (std::string line; std::getline(status, line);) {
    if (line.compare(0, field.size(), field) == 0)
      return std::strtol(line.c_str() + field.size(), nullptr, 10) != 0;
  }
  // Also reached when the file cannot be opened.
  return false;
}

void BreakIntoDebugger() {
  if (IsDebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace qv
