// The script trace file: the text a page's script wrote last, as UTF-16
// little-endian bytes without byte-order mark, "quelvar_script.trace" in the
// user's data folder. Readable by the user only.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string ScriptTraceFilePath();
// Replaces the file through a temporary sibling; false, with the failure
// reported, when it could not be written.
bool WriteScriptTraceFile(std::string_view text);

}  // namespace qv
