// Where code finds the application's settings object. The settings belong to
// the application settings node of the solution tree, above this layer; the
// engine installs the look-up of that node when the library loads.
#pragma once

#include "settings/model/AppSettings.h"

// The settings as found now; null when there are none.
using AppSettingsSource = CTTPtr<CAppSettings> (*)();
// Installs the source (null: none) and answers the one it replaces.
AppSettingsSource SetAppSettingsSource(AppSettingsSource source);

// The application settings; null when there are none, then with a General
// Error when `report` is set.
CTTPtr<CAppSettings> GetAppSettings(bool report = true);
