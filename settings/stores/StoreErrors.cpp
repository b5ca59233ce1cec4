/*
 * Builds the display text for a system error code, whose hexadecimal form makes 32 appear as 20.
 */
#include "settings/stores/StoreErrors.h"

#include "platform/ErrorCodes.h"
#include "platform/Format.h"

namespace qv {

std::string FormatSystemErrorText(uint32_t win32Code) {
  const std::string text = SystemErrorText(win32Code);
  return text.empty() ? Format("Error %x", win32Code) : Format("%s (%x)", text.c_str(), win32Code);
}

}  // namespace qv
