// The library's entry point, called by the launcher with its command line.
#include <cstdio>

extern "C" __attribute__((visibility("default"))) int DllExeStarter(int argc, char** argv) {
  std::printf("Quelvar %s\n", QUELVAR_VERSION);
  return 0;
}
