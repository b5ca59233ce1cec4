// The launcher: loads the application library that lies beside it and hands it
// the command line.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kUsage[] =
    "Usage: quelvar [--help] [--version]\n"
    "Keeps folders alike.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// The options the launcher answers itself, until start-up reads its own
// command words: -1 to go on and start, else the exit code.
int AnswerOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Quelvar %s\n", QUELVAR_VERSION);
      return 0;
    }
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "quelvar: unknown option \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
  }
  return -1;
}

std::string OwnFolder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerOptions(argc, argv); answered >= 0) return answered;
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
