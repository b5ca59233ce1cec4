/*
 * Answers fixed levels without asking the system: 10.0 passes, 10.1 fails.
 */
#include "framework/system/SystemVersions.h"

bool IsWindowsVersionAtLeast(int major, int minor) {
  return major < 10 || (major == 10 && minor <= 0);
}

IEVersion GetIEVersion() { return {11, 0, 0}; }
