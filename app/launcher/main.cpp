// The launcher: loads the application library that lies beside it and hands it
// the command line.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string library = OwnFolder() + "/libquelvar.so";
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "quelvar: cannot load %s: %s\n", library.c_str(), dlerror());
    return 1;
  }
  using Starter = int (*)(int, char**);
  auto start = reinterpret_cast<Starter>(dlsym(module, "DllExeStarter"));
  if (!start) {
    std::fprintf(stderr, "quelvar: %s has no entry point\n", library.c_str());
    return 1;
  }
  return start(argc, argv);
}
