// The application options that the framework's own functions read.
#pragma once

#include <cstdint>

// The integer option "DefaultBrowser": non-zero opens web addresses with the
// desktop's default browser.
int64_t GetDefaultBrowserOption();
