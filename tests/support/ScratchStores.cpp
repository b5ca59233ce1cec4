/*
 * Redirects three hives and the all-users folder by environment variable; the paths all lie in one
 * scratch folder.
 */
#include "tests/support/ScratchStores.h"

#include "tests/support/Files.h"

namespace qv::test {

ScratchStores::ScratchStores()
    : currentUser_("QUELVAR_REGISTRY_HKCU", Hive("HKCU").string()),
      localMachine_("QUELVAR_REGISTRY_HKLM", Hive("HKLM").string()),
      classesRoot_("QUELVAR_REGISTRY_HKCR", Hive("HKCR").string()),
      allUsers_("QUELVAR_ALLUSERS_DATA", AllUsersFolder().string()) {}

void ScratchStores::MakeHiveUnwritable(std::string_view hive) {
  // A path through a plain file fails even for root, whom permissions would not stop.
  WriteFile(Root() / "blocker", "x");
  HiveVariable(hive).Set((Root() / "blocker" / hive).string());
}

ScopedEnvironment& ScratchStores::HiveVariable(std::string_view hive) {
  if (hive == "HKLM") return localMachine_;
  // Any other name also means HKCU.
  return hive == "HKCR" ? classesRoot_ : currentUser_;
}

}  // namespace qv::test
