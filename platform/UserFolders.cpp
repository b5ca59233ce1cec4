/*
 * Works out where this user's configuration, data, cache, temporary and runtime files belong: an
 * absolute path from the environment wins, with the home folder or a shared temporary folder as
 * the fallback. The configuration, data and cache functions only compose paths, while the
 * temporary and runtime ones also make folders and check their owner and mode. Functions that can
 * fail write `path` only on success.
 */
#include "platform/UserFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/FileOps.h"
#include "platform/Paths.h"

namespace qv {
namespace {

constexpr char kAppFolderName[] = "quelvar";
constexpr char kDataFolderName[] = "_QUELVAR";

// The variable replaces the whole default: XDG_CONFIG_HOME=/a gives /a, not /a/.config.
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
  // The checks and the mode change go through this descriptor, so they concern one and the same
  // folder even if the path is renamed meanwhile. A symbolic link as the last part is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return error == ELOOP || error == ENOTDIR ? HResultFromWin32(kWin32AccessDenied)
                                              : HResultFromErrno(error);
  }
  struct stat info {};
  // The owner is checked before the mode is touched. A folder with 0755 is set to 0700; one
  // already at 0700 is left alone.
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
  // lstat, so a link to a private folder does not pass. An empty path fails here, which
  // ProcessTempFolder relies on.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 0777) == 0700;
}

std::string SharedTempBase() {
  std::string base;
  if (!AbsolutePathFromEnvironment("TMPDIR", base)) base = "/tmp";
  return base;
}

// "quelvar-<user id>", the start of this user's folder names in a shared folder.
std::string UserFolderStem() {
  // For user id 1000 this is "quelvar-1000".
  return std::string(kAppFolderName) + "-" + std::to_string(geteuid());
}

// $XDG_RUNTIME_DIR when it is this user's private folder.
bool PrivateRuntimeFolder(std::string& path) {
  std::string runtime;
  if (!AbsolutePathFromEnvironment("XDG_RUNTIME_DIR", runtime) ||
      !IsPrivateFolderOfThisUser(runtime))
    return false;
  path = WithoutTrailingSeparator(runtime);
  return true;
}

// The folder made when missing and checked to be this user's private one.
HRESULT MakePrivateFolder(const std::string& path) {
  // A folder that already exists goes through the same check as a new one. mkdir makes one level
  // only, so the parent must be there.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return HResultFromErrno(errno);
  return MakePrivate(path);
}

// This process's temporary folder in a shared folder, made under a name
// nobody can know beforehand, once for each base the environment names, and
// removed when the process that made it ends.
class ProcessTempFolder {
 public:
  ~ProcessTempFolder() {
    // A child forked without exec leaves its parent's folder alone.
    if (!path_.empty() && maker_ == getpid()) DeleteTree(path_);
  }

  HRESULT In(const std::string& base, std::string& path) {
    // Held while the folder is made, so two threads asking at once get the same one.
    const std::lock_guard lock(mutex_);
    // True on the first call, when path_ is empty, and again when the base has changed or the
    // folder has gone or lost its private mode.
    if (base != base_ || !IsPrivateFolderOfThisUser(path_)) {
      // mkdtemp replaces the six X's in this string itself, as in /tmp/quelvar-1000-XXXXXX, and
      // creates the folder.
      std::string made = JoinPath(base, UserFolderStem() + "-XXXXXX");
      if (!mkdtemp(made.data())) return HResultFromErrno(errno);
      if (const HRESULT hr = MakePrivate(made); hr != S_OK) return hr;
      // Recorded only once the folder has passed its check, so a failed attempt leaves the earlier
      // values in place.
      base_ = base;
      path_ = std::move(made);
      maker_ = getpid();
    }
    path = path_;
    return S_OK;
  }

 private:
  std::mutex mutex_;
  std::string base_;
  std::string path_;
  pid_t maker_ = 0;
};

}  // namespace

bool AbsolutePathFromEnvironment(const char* variable, std::string& path) {
  const char* value = std::getenv(variable);
  // An unset, empty or relative value counts as not set.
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
  // The lookup can succeed without finding an entry; error is then 0 and the answer is E_FAIL.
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
  // With the defaults and a home of /home/u this is /home/u/.config/quelvar/_QUELVAR.
  path = JoinPath(config, kDataFolderName);
  return S_OK;
}

HRESULT UserCacheFolder(std::string& path) { return AppFolderIn("XDG_CACHE_HOME", ".cache", path); }

HRESULT UserTempFolder(std::string& path) {
  if (std::string runtime; PrivateRuntimeFolder(runtime)) {
    const std::string app = JoinPath(runtime, kAppFolderName);
    std::string folder = JoinPath(app, "temp");
    // The outer folder comes first, since the inner one cannot be made without it.
    HRESULT hr = MakePrivateFolder(app);
    if (hr == S_OK) hr = MakePrivateFolder(folder);
    if (hr != S_OK) return hr;
    path = std::move(folder);
    return S_OK;
  }
  // Static, so the folder serves the whole process and is removed by the destructor at a normal
  // exit.
  static ProcessTempFolder processFolder;
  return processFolder.In(SharedTempBase(), path);
}

HRESULT UserRuntimeFolder(std::string& path) {
  if (PrivateRuntimeFolder(path)) return S_OK;
  // A fixed name, unlike the temporary folder's, so every process of this user with the same base
  // arrives at the same folder.
  std::string folder = JoinPath(SharedTempBase(), UserFolderStem());
  const HRESULT hr = MakePrivateFolder(folder);
  if (hr != S_OK) return hr;
  path = std::move(folder);
  return S_OK;
}

std::string AllUsersSettingsFolder() {
  std::string folder;
  if (!AbsolutePathFromEnvironment("QUELVAR_ALLUSERS_DATA", folder)) folder = "/var/lib/quelvar";
  return JoinPath(WithoutTrailingSeparator(folder), "Quelvar Settings/");
}

}  // namespace qv
