// The settings, the registry and the secret key file are found in one config
// folder, whatever the XDG variables hold.
#include <gtest/gtest.h>

#include <optional>

#include "platform/Registry.h"
#include "platform/SecretProtection.h"
#include "platform/UserFolders.h"
#include "tests/support/ScratchHome.h"

namespace qv {
namespace {

TEST(ConfigFolderLookup, SettingsRegistryAndKeyFileShareOneFolder) {
  struct Case {
    std::optional<std::string> configHome;
    std::string folder;  // below the scratch home
  } cases[] = {
      {std::nullopt, "home/.config/quelvar"},
      {"relative/config", "home/.config/quelvar"},
      {"", "home/.config/quelvar"},
      {"ABSOLUTE", "elsewhere/quelvar"},
  };
  for (const Case& c : cases) {
    test::ScratchHome home;
    home.Set("QUELVAR_SECRET_KEY_FILE", std::nullopt);
    home.Set("QUELVAR_REGISTRY_HKCU", std::nullopt);
    home.Set("QUELVAR_REGISTRY_HKCR", std::nullopt);
    home.Set("XDG_CONFIG_HOME", c.configHome == "ABSOLUTE" ? home / "elsewhere" : c.configHome);
    const std::string expected = home / c.folder;
    std::string config;
    ASSERT_EQ(UserConfigFolder(config), S_OK);
    EXPECT_EQ(config, expected) << c.configHome.value_or("(unset)");
    EXPECT_EQ(SecretKeyFilePath(), expected + "/secret.key") << c.configHome.value_or("(unset)");
    EXPECT_EQ(RegHiveFolder(RegHive::CurrentUser), expected + "/registry/HKCU");
    EXPECT_EQ(RegHiveFolder(RegHive::ClassesRoot), expected + "/registry/HKCR");
  }
}

}  // namespace
}  // namespace qv
