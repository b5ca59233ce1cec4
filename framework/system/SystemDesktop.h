// Web addresses and the clipboard. Results are HRESULTs: 0 for success.
#pragma once

#include <string_view>

#include "platform/Com.h"

// With the option "DefaultBrowser" on, opens an http, https or file address in
// the desktop's default browser (any other address answers E_INVALIDARG).
// With it off the address would go to a browser window of the application's
// own, which this system does not have: the request is not supported.
qv::HRESULT OpenURLInBrowser(std::string_view address);

// The same; texts are UTF-8 either way.
qv::HRESULT OpenURLInBrowserW(std::string_view address);

// Replaces the clipboard's text with a copy of the text.
qv::HRESULT SetClipboardText(std::string_view text);
