/*
 * Looks up one folder key in a user-dirs style file: the user's own under the configuration
 * folder, or the machine-wide one, which an environment variable can redirect. Both go through the
 * same line reader, which writes `path` only for a line it accepts, so a false answer leaves the
 * caller's string untouched.
 */
#include "platform/DesktopDirs.h"

#include <cstdlib>
#include <fstream>

#include "platform/Paths.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

constexpr char kSharedDirsFile[] = "/etc/quelvar/shared-dirs.dirs";

// A line XDG_<KEY>_DIR="value": the value is "$HOME/..." or an absolute path;
// the last line that sets the key counts. Anything else sets nothing.
bool ReadDirsFile(const std::string& file, std::string_view key, std::string& path) {
  std::ifstream in(file);
  const std::string wanted = "XDG_" + std::string(key) + "_DIR=";
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(wanted)) continue;
    std::string value = line.substr(wanted.size());
    // The size check keeps a lone quote from passing as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) {
      std::string home;
      if (HomeFolder(home) != S_OK) continue;
      // Skips the five characters of $HOME: "$HOME/Music" with home /home/u gives /home/u/Music.
      value = home + value.substr(5);
    }
    if (!value.starts_with(kPathSeparator)) continue;
    path = value;
    found = true;
  }
  return found;
}

}  // namespace

bool UserDesktopDir(std::string_view key, std::string& path) {
  std::string config;
  return ConfigHomeFolder(config) == S_OK &&
         ReadDirsFile(JoinPath(config, "user-dirs.dirs"), key, path);
}

bool SharedDesktopDir(std::string_view key, std::string& path) {
  const char* redirected = std::getenv("QUELVAR_SHARED_DIRS");
  // A variable set but empty counts as unset.
  return ReadDirsFile(redirected && *redirected ? redirected : kSharedDirsFile, key, path);
}

}  // namespace qv
