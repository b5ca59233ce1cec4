// A stand-in for the application library, loaded by a copy of the launcher in
// the launcher's tests: grows the heap by a few megabytes, then prints whether
// glibc advised any of it for huge pages and the environment the library, and
// so every program a run starts, gets.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* Shown(const char* value) { return value ? value : "(none)"; }

// Whether a mapping of the process carries the huge-page advice ("hg").
bool SomeMappingAdvised() {
  std::ifstream maps("/proc/self/smaps");
  for (std::string line; std::getline(maps, line);)
    if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos)
      return true;
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllExeStarter(int, char**) {
  // Small blocks, below the size glibc maps apart, so they come from the heap.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 256; ++i) blocks.push_back(std::make_unique<char[]>(16 * 1024));
  std::printf("huge pages: %s\n", SomeMappingAdvised() ? "advised" : "not advised");
  std::printf("given: %s\n", Shown(std::getenv("GLIBC_TUNABLES")));
  std::printf("note: %s\n", Shown(std::getenv("QUELVAR_GIVEN_TUNABLES")));
  return 0;
}
