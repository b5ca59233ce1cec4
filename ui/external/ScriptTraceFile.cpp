/*
 * Stores a script's text in one fixed file of the user's data folder, creating the folder first
 * and reporting an error when that fails.
 */
#include "ui/external/ScriptTraceFile.h"

#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"
#include "settings/documents/FileReaderWriter.h"

namespace qv {

// Empty when the data folder is unknown; the writer below takes that as a failure.
std::string ScriptTraceFilePath() {
  std::string folder;
  if (UserDataFolder(folder) != S_OK) return {};
  return JoinPath(folder, "quelvar_script.trace");
}

bool WriteScriptTraceFile(std::string_view text) {
  const std::string path = ScriptTraceFilePath();
  std::string folder;
  if (path.empty() || UserDataFolder(folder) != S_OK || CreateFolderWithParents(folder) != S_OK) {
    QV_GENERAL_ERROR("CDomExternal::StrToDebugFile");
    return false;
  }
  std::string bytes;
  // Shifts fix the byte order whatever the machine: U+20AC becomes AC 20.
  for (const char16_t unit : Utf8ToUtf16(text)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  // Keeps the object alive while the raw pointer below uses it.
  CSPtr writer = CreateObjectByClassKey(CFileReaderWriter::ClassKey());
  auto* files = dynamic_cast<CFileReaderWriter*>(writer.Get());
  return files && files->SaveFileWith(path, [&bytes](OutputSink& file) {
    return file.Write(bytes.data(), bytes.size());
  });
}

}  // namespace qv
