#include "service/ServicePaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace qv {
namespace {

std::string ReadModulePath() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

}  // namespace

const std::string& GetModulePath() {
  static const std::string path = ReadModulePath();
  return path;
}

const std::string& GetModuleFolder() {
  static const std::string folder = GetModulePath().substr(0, GetModulePath().rfind('/') + 1);
  return folder;
}

const std::string& GetProgramName() {
  static const std::string name = [] {
    std::string file = GetModulePath().substr(GetModuleFolder().size());
    return file.substr(0, file.rfind('.'));
  }();
  return name;
}

std::string GetServiceDataFolder() {
  // Read on each call: the service manager sets it before the start, tests per case.
  std::string folder = "/var/lib/brindlevane/";
  // The unit may name several folders, separated by colons: the first is ours.
  if (const char* state = std::getenv("STATE_DIRECTORY")) {
    const std::string first = std::string(state).substr(0, std::string_view(state).find(':'));
    if (!first.empty()) folder = first.back() == '/' ? first : first + "/";
  }
  // A folder that cannot be made shows in the first file written there.
  mkdir(folder.c_str(), 0700);
  return folder;
}

const std::string& GetGuiProgramPath() {
  static const std::string path = GetModuleFolder() + "quelvar";
  return path;
}

size_t GetSharedPageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace qv
