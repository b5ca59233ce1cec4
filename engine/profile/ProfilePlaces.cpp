/*
 * Builds the candidate paths of the profile file and picks one by testing the two settings folders
 * on disk. The path travels with its settings state, so the caller can record which place was
 * chosen. Nothing is cached: each call asks the file system again.
 */
#include "engine/profile/ProfilePlaces.h"

#include <sys/stat.h>

#include "framework/core/Globals.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "settings/model/SettingsStateMaster.h"

namespace qv::profile {
namespace {

// A folder of that name in place of the file does not count.
bool IsFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string AllUsersProfilePath() {
  return JoinPath(JoinPath(AllUsersSettingsFolder(), "_QUELVAR"), kProfileFileName);
}

std::string InstalledProfilePath() {
  return JoinPath(CThreadGlobals::Instance().BaseFolder(), kProfileFileName);
}

}  // namespace

std::string UserProfilePath() {
  std::string folder;
  // SaveProfile answers the empty path with a general error and writes nothing.
  if (UserDataFolder(folder) != S_OK) return {};
  return JoinPath(folder, kProfileFileName);
}

ProfilePlace ChooseProfilePlace() {
  for (ProfilePlace place : {ProfilePlace{AllUsersProfilePath(), kSettingsStateAdministered},
                             ProfilePlace{UserProfilePath(), kSettingsStateUserProfile}})
    if (IsFile(place.path)) return place;
  return {InstalledProfilePath(), kSettingsStateNoProfile};
}

}  // namespace qv::profile
