/*
 * Builds the shared settings folder path, stripping trailing slashes so that exactly one separator
 * follows the base folder.
 */
#include "settings/model/AppDataFolders.h"

#include <cstdlib>

namespace qv {

std::string AllUsersSettingsFolder() {
  const char* variable = std::getenv("QUELVAR_ALLUSERS_DATA");
  std::string folder = variable && variable[0] == '/' ? variable : "/var/lib/quelvar";
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // A base of "/" has been stripped to nothing by now and gives "/Quelvar Settings/".
  return folder + "/Quelvar Settings/";
}

}  // namespace qv
