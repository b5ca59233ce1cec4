// The user's folders as the desktop names them (the keys of
// user-dirs.dirs: DESKTOP, DOCUMENTS, MUSIC, VIDEOS, PICTURES), and the same
// keys for the folders all users of the machine share. Nothing is created.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// From $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs), read
// as xdg-user-dir reads it; false when the file does not set the key.
bool UserDesktopDir(std::string_view key, std::string& path);

// From /etc/quelvar/shared-dirs.dirs, or the file $QUELVAR_SHARED_DIRS names;
// written like user-dirs.dirs. False when it does not set the key.
bool SharedDesktopDir(std::string_view key, std::string& path);

}  // namespace qv
