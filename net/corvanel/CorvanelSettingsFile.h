// A session's options read from a text file: "Name value" lines, "#"
// comments.
#pragma once

#include <string>

#include "net/corvanel/CorvanelSession.h"

namespace qv {

// Applies every line naming a known option with a value; answers "settings
// read" once the last line is in, or the status of a file that cannot be read.
CorvanelStatus CorvanelReadSettingsFile(CorvanelSession* session, const std::string& path);

}  // namespace qv
