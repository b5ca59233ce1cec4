// Where code finds the application's settings object.
#pragma once

#include "settings/model/AppSettings.h"

// The application settings; null when there are none, then with a General
// Error when `report` is set.
CTTPtr<CAppSettings> GetAppSettings(bool report = true);
