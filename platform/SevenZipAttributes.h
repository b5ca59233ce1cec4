// Entry attributes as the 7-Zip library takes and gives them on Linux: the
// Windows attribute bits in the low 16 bits and, marked by the Unix extension
// bit, a Unix mode in the high 16. Entries it writes are always of a Unix
// host, and reading such an entry it keeps only the mode and the folder bit.
#pragma once

#include <cstdint>

namespace qv::sevenzip {

inline constexpr uint32_t kUnixExtensionAttribute = 0x8000;

// The Windows word with the mode other programs extract the entry with:
// folders 0755, files 0644, without the write bits when read-only.
uint32_t ZipAttributesOf(uint32_t windowsAttributes);

// The Windows word of an entry, derived from its mode where it has one.
uint32_t WindowsAttributesOf(uint32_t zipAttributes);

}  // namespace qv::sevenzip
