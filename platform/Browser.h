// Opening web addresses in the user's browser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ErrorCodes.h"

namespace qv {

// Whether the address may be handed to the desktop: an http, https or file
// address (scheme in any case) without control characters.
bool IsOpenableAddress(std::string_view address);

// Opens the address with "xdg-open", handed to it as one argument, and does
// not wait for the browser. Any other address is refused with E_INVALIDARG.
HRESULT OpenAddress(std::string_view address);

// Opens an existing local folder with "xdg-open", handed to it as one
// argument; a path that is not absolute, holds a control character or names
// no folder is refused with E_INVALIDARG.
HRESULT OpenLocalFolder(std::string_view path);

// Opens a place of the desktop's file manager with "xdg-open": the trash
// ("trash:///") or a network share ("smb://server/share/..."). Anything else,
// or an address with a control character, is refused with E_INVALIDARG.
HRESULT OpenDesktopPlace(std::string_view address);

// Starts the browser program (the first word) with the other words as its
// arguments and does not wait for it.
HRESULT StartBrowserProgram(const std::vector<std::string>& words);

}  // namespace qv
