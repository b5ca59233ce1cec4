/*
 * Turns failures of the settings stores into entries of the error reporting, either as a general
 * error with its source position or as a Win32 code wrapped in an HRESULT.
 */
#include "settings/StoreErrors.h"

#include "framework/ErrorReporting.h"
#include "framework/Keys.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"

namespace qv {

void AddStoreGeneralError(const char* file, int line, const char* place) {
  AddGeneralError(Format("General Error: %s:%d:%s", file, line, place).c_str());
}

void AddSystemErrorWithSeverity(uint32_t win32Code) {
  DaValueList attributes;
  attributes.AddPair(EATTR_CODE, E_HRESULT);
  attributes.AddPair(EATTR_SEVERITY, 7000);
  attributes.AddPair(EATTR_HRESULT, HResultFromWin32(win32Code));
  AddError(attributes);
}

std::string FormatSystemErrorText(uint32_t win32Code) {
  const std::string text = SystemErrorText(win32Code);
  // The code is printed in hex without a prefix: 32 with no system text gives "Error 20".
  return text.empty() ? Format("Error %x", win32Code) : Format("%s (%x)", text.c_str(), win32Code);
}

}  // namespace qv
