// The application settings file, "default settings.xml" in the user's data folder.
#pragma once

#include <string>

#include "platform/ErrorCodes.h"
#include "settings/model/AppSettings.h"

namespace qv {

inline constexpr char kAppSettingsFileName[] = "default settings.xml";

HRESULT AppSettingsFilePath(std::string& path);

// Takes the values of the file at `path` into the settings by option name;
// true when it did. Without a file, or with one that does not read as
// application settings, they keep their defaults and get the default toolbar;
// so they do when neither they nor the file hold a toolbar entry. Errors of
// reading the file are shown to the user in a context of their own; a file
// that does not read is kept aside (LoadOwnFile), so saving the defaults
// never overwrites it.
bool LoadAppSettingsFile(CAppSettings& settings, const std::string& path);

// Replaces the file at `path`, creating its folder when missing.
bool SaveAppSettingsFile(CAppSettings& settings, const std::string& path);

}  // namespace qv
