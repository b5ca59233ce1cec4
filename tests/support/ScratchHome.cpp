#include "tests/support/ScratchHome.h"

#include <filesystem>

namespace qv::test {

ScratchHome::ScratchHome() {
  for (const std::string& folder :
       {Home(), ConfigFolder(), DataFolder(), CacheFolder(), TempFolder(), scratch_ / "keys"})
    std::filesystem::create_directories(folder);
  Set("HOME", Home());
  // The user's temporary folder and its locks stay inside the scratch home,
  // so tests running side by side never meet in /tmp.
  Set("TMPDIR", TempFolder());
  Set("XDG_CONFIG_HOME", ConfigFolder());
  Set("XDG_DATA_HOME", DataFolder());
  Set("XDG_CACHE_HOME", CacheFolder());
  Set("QUELVAR_SECRET_KEY_FILE", KeyFile());
  Set("QUELVAR_SYSTEMD_USER_DIR", UnitFolder());
}

// Variables go back in the reverse order they were set, so a variable set
// twice ends with its value from before the scope.
ScratchHome::~ScratchHome() {
  while (!variables_.empty()) variables_.pop_back();
}

void ScratchHome::Set(std::string name, std::optional<std::string> value) {
  variables_.push_back(std::make_unique<ScopedEnvironment>(std::move(name), std::move(value)));
}

}  // namespace qv::test
