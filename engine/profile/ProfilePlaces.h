// Where the profile file is looked for, in this order: the all-users
// settings folder (an administered profile, never written), the user's data
// folder (where it is always saved) and the installation folder.
#pragma once

#include <cstdint>
#include <string>

namespace qv::profile {

inline constexpr char kProfileFileName[] = "default profile.xml";

struct ProfilePlace {
  std::string path;
  int32_t settingsState;  // what SetSettingsState records for a profile from here
};

// The place whose file the load reads: the first of the two settings folders
// that holds the file, else the installation folder's whether it exists or not.
ProfilePlace ChooseProfilePlace();
// The user's profile file; empty when the user's folders are unknown.
std::string UserProfilePath();

}  // namespace qv::profile
