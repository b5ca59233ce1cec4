// The application-data base folder shared by all users of the machine.
#pragma once

#include <string>

namespace qv {

// "<all-users data folder>/Quelvar Settings/": the data folder is
// $QUELVAR_ALLUSERS_DATA when that names an absolute path, else /var/lib/quelvar.
std::string AllUsersSettingsFolder();

}  // namespace qv
