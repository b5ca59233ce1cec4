// What the start-up checks before anything else: the operating system's
// level and the version of the browser that shows the pages.
#pragma once

#include <cstdint>

namespace qv {

struct BrowserVersion {
  int32_t major = 0, minor = 0, build = 0;
};

// 0 when no supported system was found, else 1 to 4; found once per process.
int32_t GetOSLevel();
// Read in the same once-only step as the level.
BrowserVersion GetBrowserVersion();

}  // namespace qv
