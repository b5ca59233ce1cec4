// The ANSI code page of the system the data formats come from: Windows-1252.
// Keys that are made from the bytes of a text in that code page (device IDs of
// volumes) need those bytes, not the UTF-8 ones.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The text in Windows-1252; a character the code page lacks, and a malformed
// UTF-8 sequence, becomes "?".
std::string Utf8ToAnsiCodePage(std::string_view utf8);

}  // namespace qv
