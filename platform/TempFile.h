// Uniquely named temporary files.
#pragma once

#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"

namespace qv {

// Creates the new empty file "<prefix>_sy<counter>.<extension>" ("tmp" when no
// extension is given), readable and writable by its owner only, and closes it.
// The counter is one process-wide 64-bit count in upper-case hexadecimal. A
// file or link that already has the name is never opened or followed: the
// next counter value is tried instead.
HRESULT CreateUniqueTempFile(std::string& name, std::string_view prefix,
                             std::string_view extension);

// The same inside the user's private temporary folder.
HRESULT CreateTempFileInTempFolder(std::string& name, std::string_view extension);

}  // namespace qv
