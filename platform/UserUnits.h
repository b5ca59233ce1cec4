// The user's own systemd unit files: the folder the user's service manager
// reads them from, their names, and writing, finding and removing one there.
// $QUELVAR_SYSTEMD_USER_DIR redirects the folder, so tests run in scratch
// folders.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// $QUELVAR_SYSTEMD_USER_DIR, else $XDG_CONFIG_HOME/systemd/user, else
// $HOME/.config/systemd/user; relative values are ignored.
HRESULT UserUnitFolder(std::string& path);

// A unit name for any text: every byte outside [A-Za-z0-9_.] is written as "-"
// and two upper-case hexadecimal digits, so different texts give different
// names ("Quelvar_{1}" gives "Quelvar_-7B1-7D").
std::string UnitNameOf(std::string_view text);

// The file names below are plain names inside the folder ("x.service"); a
// name with a "/" or an empty one is refused with "invalid parameter".
HRESULT FindUserUnit(std::string_view fileName, bool& exists);
// Puts the content in place as a whole (mode 0644), creating the folder when
// it is missing.
HRESULT WriteUserUnit(std::string_view fileName, std::string_view content);
// Removes the file; "file not found" when there is none.
HRESULT RemoveUserUnit(std::string_view fileName);
// The file's content, which a unit file holds little of: a larger one, a
// link or a special file is refused.
HRESULT ReadUserUnit(std::string_view fileName, std::string& content);

}  // namespace qv
