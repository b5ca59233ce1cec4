// How the configuration stores and the whole-file reader report failures.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// "General Error: <file>:<line>:<place>", where place is "Class::Operation".
void AddStoreGeneralError(const char* file, int line, const char* place);
// A Win32 code as an HRESULT error of severity 7000.
void AddSystemErrorWithSeverity(uint32_t win32Code);
// "<system text> (<code in hex>)", or "Error <code in hex>" when the system has no text.
std::string FormatSystemErrorText(uint32_t win32Code);

}  // namespace qv

#define QV_STORE_GENERAL_ERROR(place) qv::AddStoreGeneralError(__FILE__, __LINE__, place)
