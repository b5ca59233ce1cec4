// Small application-wide look-ups the windows, menus and start-up ask for.
#pragma once

#include "framework/core/DaValue.h"

// Whether background work is paused; false, with a General Error, before the
// solution root exists.
bool GetBackgroundThreadPauseState();
// A strong reference to the profile runner; a null reference when there is none.
DaValue GetSlnDoProfileSync();
