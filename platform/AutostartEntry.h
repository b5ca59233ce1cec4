// The programs the desktop starts when the user logs in: one desktop entry
// per program in $XDG_CONFIG_HOME/autostart (else ~/.config/autostart).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

// The Exec= value that starts the words as they are: the program always in
// double quotes, an argument quoted where it holds a character the rules
// reserve, written with the escapes the file format asks for.
std::string DesktopEntryExec(const std::vector<std::string>& words);

// "<folder>/<name>.desktop"; a name with "/" or an empty one is refused with
// "invalid parameter".
HRESULT AutostartEntryPath(std::string_view name, std::string& path);

// The folder of the entries, made when it is missing.
HRESULT MakeAutostartFolder();

// The Exec= value of the entry as the file holds it; "file not found" when
// there is no entry or it has no such line.
HRESULT ReadAutostartExec(std::string_view name, std::string& exec);

// Puts the entry in place as a whole, the folder made when it is missing.
HRESULT WriteAutostartEntry(std::string_view name, std::string_view title, std::string_view exec);

// "file not found" when there is none.
HRESULT RemoveAutostartEntry(std::string_view name);

}  // namespace qv
