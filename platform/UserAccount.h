// The account this process runs as.
#pragma once

#include <string>

namespace qv {

// The login name of the effective user; false when the system has none.
bool CurrentUserName(std::string& name);

}  // namespace qv
