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

HRESULT BaseFolder(const char* variable, const char* homeRelative, std::string& path) {
  if (AbsolutePathFromEnvironment(variable, path)) return S_OK;
  std::string home;
  const HRESULT hr = HomeFolder(home);
  if (hr != S_OK) return hr;
  path = JoinPath(home, homeRelative);
  return S_OK;
}

HRESULT AppFolderIn(const char* variable, const char* homeRelative, std::string& path) {
  std::string base;
  const HRESULT hr = BaseFolder(variable, homeRelative, base);
  if (hr != S_OK) return hr;
  path = JoinPath(base, kAppFolderName);
  return S_OK;
}

// The folder must be a real folder of this user; its mode is made 0700.
HRESULT MakePrivate(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return error == ELOOP || error == ENOTDIR ? HResultFromWin32(kWin32AccessDenied)
                                              : HResultFromErrno(error);
  }
  struct stat info {};
  HRESULT hr = S_OK;
  if (fstat(fd, &info) != 0)
    hr = HResultFromErrno(errno);
  else if (info.st_uid != geteuid())
    hr = HResultFromWin32(kWin32AccessDenied);
  else if ((info.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0)
    hr = HResultFromErrno(errno);
  close(fd);
  return hr;
}

bool IsPrivateFolderOfThisUser(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 0777) == 0700;
}

}  // namespace

bool AbsolutePathFromEnvironment(const char* variable, std::string& path) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != kPathSeparator) return false;
  path = value;
  return true;
}

HRESULT HomeFolder(std::string& path) {
  if (AbsolutePathFromEnvironment("HOME", path)) return S_OK;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != kPathSeparator)
    return error != 0 ? HResultFromErrno(error) : E_FAIL;
  path = entry.pw_dir;
  return S_OK;
}

HRESULT ConfigHomeFolder(std::string& path) {
  return BaseFolder("XDG_CONFIG_HOME", ".config", path);
}

HRESULT UserConfigFolder(std::string& path) {
  return AppFolderIn("XDG_CONFIG_HOME", ".config", path);
}

HRESULT UserDataFolder(std::string& path) {
  std::string config;
  const HRESULT hr = UserConfigFolder(config);
  if (hr != S_OK) return hr;
  path = JoinPath(config, kDataFolderName);
  return S_OK;
}

HRESULT UserCacheFolder(std::string& path) { return AppFolderIn("XDG_CACHE_HOME", ".cache", path); }

HRESULT UserTempFolder(std::string& path) {
  std::string base;
  if (!AbsolutePathFromEnvironment("TMPDIR", base)) base = "/tmp";
  std::string folder =
      JoinPath(base, std::string(kAppFolderName) + "-" + std::to_string(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return HResultFromErrno(errno);
  const HRESULT hr = MakePrivate(folder);
  if (hr != S_OK) return hr;
  path = std::move(folder);
  return S_OK;
}

HRESULT UserRuntimeFolder(std::string& path) {
  std::string runtime;
  if (AbsolutePathFromEnvironment("XDG_RUNTIME_DIR", runtime) &&
      IsPrivateFolderOfThisUser(runtime)) {
    path = WithoutTrailingSeparator(runtime);
    return S_OK;
  }
  return UserTempFolder(path);
}

std::string AllUsersSettingsFolder() {
  std::string folder;
  if (!AbsolutePathFromEnvironment("QUELVAR_ALLUSERS_DATA", folder)) folder = "/var/lib/quelvar";
  return JoinPath(WithoutTrailingSeparator(folder), "Quelvar Settings/");
}

}  // namespace qv
