// Scratch registry hives and an all-users data folder for one test, named
// through the environment variables the stores read and put back at the end.
// Nothing is created up front: the folder starts empty, so a test sees what
// the stores themselves made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

class ScratchStores {
 public:
  ScratchStores();
  ScratchStores(const ScratchStores&) = delete;
  ScratchStores& operator=(const ScratchStores&) = delete;

  std::filesystem::path Root() const { return folder_.Path(); }
  // "HKCU", "HKLM" or "HKCR".
  std::filesystem::path Hive(std::string_view name) const { return Root() / name; }
  std::filesystem::path AllUsersFolder() const { return Root() / "allusers"; }
  std::filesystem::path FileStoreFolder() const {
    return AllUsersFolder() / "Quelvar Settings" / "_QUELVAR";
  }
  // Points the hive's variable below a plain file, so the hive cannot be made.
  void MakeHiveUnwritable(std::string_view hive);

 private:
  ScopedEnvironment& HiveVariable(std::string_view hive);

  ScratchFolder folder_;
  ScopedEnvironment currentUser_, localMachine_, classesRoot_, allUsers_;
};

}  // namespace qv::test
