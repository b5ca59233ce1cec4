// The application's per-user folders, after the XDG base-directory rules, and
// the folder it shares with all users. The environment variables named below
// redirect them, so tests run in scratch folders; as the rules ask, a variable
// holding a relative path is ignored. Every part of the platform layer finds
// these folders here.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"

namespace qv {

// The variable's value when it holds an absolute path; false when it is unset,
// empty or relative.
bool AbsolutePathFromEnvironment(const char* variable, std::string& path);

// $HOME when it is absolute, else the user's home folder in the password database.
HRESULT HomeFolder(std::string& path);

// $XDG_CONFIG_HOME, else $HOME/.config: where programs keep their settings.
HRESULT ConfigHomeFolder(std::string& path);

// $XDG_CONFIG_HOME/quelvar, else $HOME/.config/quelvar: the settings.
HRESULT UserConfigFolder(std::string& path);

// The "_QUELVAR" data folder inside the settings folder.
HRESULT UserDataFolder(std::string& path);

// $XDG_CACHE_HOME/quelvar, else $HOME/.cache/quelvar.
HRESULT UserCacheFolder(std::string& path);

// The user's temporary files, in a folder only this user may enter (mode
// 0700): "quelvar/temp" below $XDG_RUNTIME_DIR when that is this user's
// private folder (see below), else a folder of this process made with mkdtemp
// in $TMPDIR (or /tmp) as "quelvar-<user id>-XXXXXX" and removed when the
// process ends. A folder of a fixed name in a shared place could be taken by
// another account first; a made name never is.
HRESULT UserTempFolder(std::string& path);

// $XDG_RUNTIME_DIR when it is a folder of this user that only this user may
// enter (mode 0700, not a link), else quelvar-<user id> in $TMPDIR (or /tmp),
// which all of this user's processes find: where the files that live as long
// as a process (locks, sockets) go. That one is created when missing; a link,
// a non-folder or another user's folder in its place is refused with "access
// denied", and the caller goes on without the files.
HRESULT UserRuntimeFolder(std::string& path);

// "<all-users data folder>/Quelvar Settings/": the data folder is
// $QUELVAR_ALLUSERS_DATA when that names an absolute path, else /var/lib/quelvar.
std::string AllUsersSettingsFolder();

}  // namespace qv
