#include "framework/AppSettingsAccess.h"

// The option's default, which stands until the application settings exist.
int64_t GetDefaultBrowserOption() { return 1; }
