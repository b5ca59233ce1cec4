// Applies registry scripts in the "Windows Registry Editor Version 5.00" form
// to the file-backed registry.
//
// Accepted: UTF-8 (with or without BOM) or UTF-16LE with BOM; the header line;
// blank lines and ";" comments; "[HIVE\key]" and "[-HIVE\key]" sections for
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT; in a section,
// "name"= or @= followed by "text" (escapes \\ and \"), dword:hhhhhhhh,
// hex:hh,hh,... (lines ending in "\" continue) or - (delete the value).
//
// The whole script is parsed before anything is applied, so a script that does
// not parse changes nothing; a failure while applying stops at its line, the
// lines before it applied. Deleting a missing key or value is no error, and a
// section that only deletes values does not create its key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct RegScriptResult {
  uint32_t code = 0;  // a Win32 code; kRegInvalidData when the script does not parse
  int line = 0;       // the 1-based line the failure belongs to; 0 for the script as a whole
  std::string message;

  bool ok() const { return code == 0; }
};

// `bytes` is the script file's content.
RegScriptResult ApplyRegScript(std::string_view bytes);

}  // namespace qv
