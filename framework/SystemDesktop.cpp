/*
 * Opens addresses in the browser and puts text on the clipboard through the platform layer,
 * passing its HRESULTs on.
 */
#include "framework/SystemDesktop.h"

#include "framework/AppSettingsAccess.h"
#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "platform/ErrorCodes.h"

qv::HRESULT OpenURLInBrowser(std::string_view address) {
  // An option of 0 refuses the call before the platform is asked to open anything.
  if (GetDefaultBrowserOption() == 0) return qv::HResultFromWin32(qv::kWin32NotSupported);
  return qv::OpenAddress(address);
}

qv::HRESULT OpenURLInBrowserW(std::string_view address) { return OpenURLInBrowser(address); }

qv::HRESULT SetClipboardText(std::string_view text) { return qv::WriteClipboardText(text); }
