// The application settings file, "default settings.xml" in the "_QUELVAR"
// data folder of the user's settings, or of the settings shared by all users.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "settings/model/AppSettings.h"

namespace qv {

inline constexpr char kAppSettingsFileName[] = "default settings.xml";

// The user's copy, the one the settings are written to.
HRESULT AppSettingsFilePath(std::string& path);
// The copy of all users; when it is there, it is read in place of the user's.
std::string AllUsersAppSettingsFilePath();

// What becomes of a file that is there but does not read as settings.
enum class DamagedFile {
  KeepAside,  // renamed aside, so the next save of the defaults never replaces it
  Leave,      // a file the program never writes
};

// Takes the values of the file at `path` into the settings by option name;
// true when it did. Without a file, or with one that does not read as
// application settings, they keep their defaults and get the default toolbar;
// so they do when neither they nor the file hold a toolbar entry. A file that
// cannot be read is shown to the user, unless it or its folder is missing; a
// damaged document is not: the settings just start from their defaults.
bool LoadAppSettingsFile(CAppSettings& settings, const std::string& path,
                         DamagedFile damaged = DamagedFile::KeepAside);

// The settings as the plain document the file holds, a byte buffer object;
// false (reported) when they cannot be written.
bool SerializeAppSettings(CAppSettings& settings, CSPtr& document);
// Replaces the file at `path` by the document through a flushed temporary
// sibling, so a failed write leaves the old file; the folder is created when
// missing. False, reported, when the file cannot be written.
bool WriteAppSettingsFile(const std::string& path, const CSPtr& document);
// Both of the above.
bool SaveAppSettingsFile(CAppSettings& settings, const std::string& path);

}  // namespace qv
