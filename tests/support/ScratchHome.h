// A scratch user for one test: home, XDG folders, the temporary folder,
// registry hives, the all-users data folder, the secret key file and the
// systemd unit folder all point into scratch folders, and everything is put
// back at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchStores.h"

namespace qv::test {

class ScratchHome {
 public:
  ScratchHome();
  ~ScratchHome();
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  const std::string& Root() const { return scratch_.Path(); }
  std::string operator/(std::string_view name) const { return scratch_ / name; }
  std::string Home() const { return scratch_ / "home"; }
  std::string ConfigFolder() const { return scratch_ / "home/.config"; }
  std::string DataFolder() const { return scratch_ / "home/.local/share"; }
  std::string CacheFolder() const { return scratch_ / "home/.cache"; }
  std::string TempFolder() const { return scratch_ / "tmp"; }
  std::string Hive(std::string_view name) const { return stores_.Hive(name).string(); }
  std::string AllUsersFolder() const { return stores_.AllUsersFolder().string(); }
  std::string KeyFile() const { return scratch_ / "keys/user.key"; }
  std::string UnitFolder() const { return scratch_ / "units"; }

  // Sets one more variable for the rest of the scope.
  void Set(std::string name, std::optional<std::string> value);

 private:
  ScratchFolder scratch_;
  ScratchStores stores_;
  std::vector<std::unique_ptr<ScopedEnvironment>> variables_;
};

}  // namespace qv::test
