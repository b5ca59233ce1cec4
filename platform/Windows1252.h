// Text in the Windows-1252 code page, which pages made for Windows read.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The UTF-8 text in Windows-1252; a character the code page lacks, or a byte
// that is no valid UTF-8, becomes "?".
std::string Utf8ToWindows1252(std::string_view utf8);
// The Windows-1252 bytes in UTF-8; the five bytes the code page leaves
// unassigned become "?".
std::string Windows1252ToUtf8(std::string_view bytes);

}  // namespace qv
