// The launcher: loads the application library that lies beside it and hands it
// the command line.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/StartCommandLine.h"
#include "app/launcher/HugePageHeap.h"

namespace {

// Of these words the launcher answers only --help and --version, and "-h" as an unlisted short
// form; the application library gets the whole command line for the rest.
constexpr char kUsage[] =
    "Usage: quelvar [--help] [--version] [command words...]\n"
    "Keeps folders alike. The command words, each may start with '-':\n"
    "  t                 check that the application can start, then end\n"
    "  m                 start minimised: no splash, no profile window\n"
    "  startup           the same as m\n"
    "  s [jobs...]       synchronise the named jobs, all jobs without names; every\n"
    "                    word after s is a job's name\n"
    "  a [jobs...]       analyse the named jobs, all jobs without names\n"
    "  sg groups...      synchronise the jobs of the named groups\n"
    "  p                 pause all work (and synchronise all jobs with s)\n"
    "  r                 resume paused work\n"
    "  e                 end once the started jobs have stopped\n"
    "  es                end once the started jobs have stopped without messages\n"
    "  l                 do not run the jobs that run at log-in\n"
    "  lf file           write the trace log to the file\n"
    "  autorun           kept for older callers; does nothing\n"
    "  _wf text          kept for older callers; does nothing\n"
    "  setcur_job job    select the job in the profile window\n"
    "  add_folder dir    add the folder to a job, or make one for it\n"
    "  backup_tbx dir    back the folder up to the online backup service\n"
    "  sync_folder dir   synchronise the job of the folder\n"
    "  open_folder dir   select the job of the folder\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// The options the launcher answers itself: -1 to go on and start, else the
// exit code. Every other word is a command word of the application's, and
// the words after s are the names of jobs: a job named "--help" runs.
int AnswerOptions(int argc, char** argv) {
  // An option may follow other command words: "quelvar m --version" prints the version at i = 2
  // and starts nothing. The first synchronise word ends the search.
  for (int i = 1; i < argc && !IsSynchronizeWord(argv[i]); ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Quelvar %s\n", QUELVAR_VERSION);
      return 0;
    }
  }
  return -1;
}

std::string OwnFolder() {
  char path[PATH_MAX];
  // Reading the link gives the real program file, so the library is found beside it even when the
  // launcher was started through a symbolic link. readlink adds no terminating zero, which is why
  // the string is built from the length n.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  // "/opt/quelvar/quelvar" gives "/opt/quelvar". A program directly in the root gives an empty
  // text, and the caller's "/libquelvar.so" still makes a correct path.
  return exe.substr(0, exe.find_last_of('/'));
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerOptions(argc, argv); answered >= 0) return answered;
  // When the restart succeeds this call does not return: the same process begins main again with
  // the same arguments, and the second pass restores the environment and goes on. Answering the
  // options first spares --help and --version that restart.
  RestartWithHugePageHeap(argv);
  const std::string library = OwnFolder() + "/libquelvar.so";
  // RTLD_NOW resolves the library's functions here, so an unresolved one is reported below instead
  // of ending the program in the middle of a run.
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
  // The library is left loaded, since the code that runs from here on lies in it.
  return start(argc, argv);
}
