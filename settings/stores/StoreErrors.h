// The text the configuration stores and the whole-file reader show for a
// system error code.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// "<system text> (<code in hex>)", or "Error <code in hex>" when the system has no text.
std::string FormatSystemErrorText(uint32_t win32Code);

}  // namespace qv
