#include "framework/system/SystemDesktop.h"

#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "platform/ErrorCodes.h"

// The application has no browser window of its own here, so whatever
// "DefaultBrowser" says, addresses open in the desktop's browser.
qv::HRESULT OpenURLInBrowser(std::string_view address) { return qv::OpenAddress(address); }

qv::HRESULT OpenURLInBrowserW(std::string_view address) { return OpenURLInBrowser(address); }

qv::HRESULT SetClipboardText(std::string_view text) { return qv::WriteClipboardText(text); }
