#include "app/launcher/HugePageHeap.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// A run holds its items in many small objects, a hundred megabytes and more
// for a large pair of folders, and each first touch of a 4 KiB page of them is
// a page fault: about a quarter of a re-sync's time on a virtual machine. With
// its "hugetlb" tunable at 1, glibc advises its heaps for 2 MiB pages, a small
// share of the faults for a page or two more of memory. Tunables are read only
// as a program starts, so the launcher starts itself again with the tunable
// added; it has not loaded the library yet, so that costs a millisecond or two.

namespace {

constexpr std::string_view kTunables = "GLIBC_TUNABLES";
constexpr std::string_view kHugePages = "glibc.malloc.hugetlb=1";
// The tunables the launcher was given: "-" when there were none, else "=" and
// their text. Its presence also says that the launcher has started itself.
constexpr std::string_view kGiven = "QUELVAR_GIVEN_TUNABLES";

bool Names(const char* variable, std::string_view name) {
  return std::strncmp(variable, name.data(), name.size()) == 0 && variable[name.size()] == '=';
}

}  // namespace

void RestartWithHugePageHeap(char** argv) {
  if (const char* given = std::getenv(kGiven.data())) {
    if (given[0] == '=')
      setenv(kTunables.data(), given + 1, 1);
    else
      unsetenv(kTunables.data());
    unsetenv(kGiven.data());
    return;
  }
  const char* tunables = std::getenv(kTunables.data());
  // The user's own choice of the tunable stands.
  if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb=")) return;
  const std::string own = tunables ? std::string(tunables) : std::string();
  std::string added = std::string(kTunables) + "=" + (tunables ? own + ":" : "");
  added += kHugePages;
  std::string given = std::string(kGiven) + "=" + (tunables ? "=" + own : "-");
  std::vector<char*> environment{added.data(), given.data()};
  for (char** variable = environ; *variable; ++variable)
    if (!Names(*variable, kTunables)) environment.push_back(*variable);
  environment.push_back(nullptr);
  execve("/proc/self/exe", argv, environment.data());
}
