// The library's entry point, called by the launcher with its command line.
#include <cstdio>

#include "framework/StdCtx.h"

extern "C" __attribute__((visibility("default"))) int DllExeStarter(int argc, char** argv) {
  // Errors of the start itself are not shown in a box.
  if (CStdCtx* context = CStdCtx::Current()) context->LSet(m_bAutoReport, 0);
  std::printf("Quelvar %s\n", QUELVAR_VERSION);
  return 0;
}
