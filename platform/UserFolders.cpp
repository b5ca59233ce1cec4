#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Paths.h"

namespace qv {
namespace {

constexpr char kAppFolderName[] = "quelvar";
constexpr char kDataFolderName[] = "_QUELVAR";
constexpr Win32Code kWin32AccessDenied = 5;

// Relative values are ignored, as the XDG rules ask.
bool AbsoluteEnvironmentPath(const char* name, std::string& path) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != kPathSeparator) return false;
  path = value;
  return true;
}

HResult HomeFolder(std::string& path) {
  if (AbsoluteEnvironmentPath("HOME", path)) return kHrOk;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != kPathSeparator)
    return error != 0 ? HResultOfErrno(error) : kHrFail;
  path = entry.pw_dir;
  return kHrOk;
}

HResult BaseFolder(const char* variable, const char* homeRelative, std::string& path) {
  if (AbsoluteEnvironmentPath(variable, path)) return kHrOk;
  std::string home;
  const HResult hr = HomeFolder(home);
  if (hr != kHrOk) return hr;
  path = JoinPath(home, homeRelative);
  return kHrOk;
}

HResult AppFolderIn(const char* variable, const char* homeRelative, std::string& path) {
  std::string base;
  const HResult hr = BaseFolder(variable, homeRelative, base);
  if (hr != kHrOk) return hr;
  path = JoinPath(base, kAppFolderName);
  return kHrOk;
}

// The folder must be a real folder of this user; its mode is made 0700.
HResult MakePrivate(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return error == ELOOP || error == ENOTDIR ? HResultOfWin32Code(kWin32AccessDenied)
                                              : HResultOfErrno(error);
  }
  struct stat info {};
  HResult hr = kHrOk;
  if (fstat(fd, &info) != 0) hr = HResultOfErrno(errno);
  else if (info.st_uid != geteuid()) hr = HResultOfWin32Code(kWin32AccessDenied);
  else if ((info.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0) hr = HResultOfErrno(errno);
  close(fd);
  return hr;
}

}  // namespace

HResult UserConfigFolder(std::string& path) {
  return AppFolderIn("XDG_CONFIG_HOME", ".config", path);
}

HResult UserDataFolder(std::string& path) {
  std::string config;
  const HResult hr = UserConfigFolder(config);
  if (hr != kHrOk) return hr;
  path = JoinPath(config, kDataFolderName);
  return kHrOk;
}

HResult UserCacheFolder(std::string& path) {
  return AppFolderIn("XDG_CACHE_HOME", ".cache", path);
}

HResult UserTempFolder(std::string& path) {
  std::string base;
  if (!AbsoluteEnvironmentPath("TMPDIR", base)) base = "/tmp";
  std::string folder = JoinPath(base, std::string(kAppFolderName) + "-" + std::to_string(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return HResultOfErrno(errno);
  const HResult hr = MakePrivate(folder);
  if (hr != kHrOk) return hr;
  path = std::move(folder);
  return kHrOk;
}

}  // namespace qv
