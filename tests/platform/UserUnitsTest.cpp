/*
 * Checks where systemd user units are kept, how names are encoded for them, and how unit files are
 * written, found and removed. The file tests redirect the unit folder into a scratch folder, so
 * the user's own units stay untouched. Names that would lead out of the folder must be refused by
 * all three file operations.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/UserUnits.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::ScopedEnvironment;

TEST(UserUnitsTest, TheFolderIsTheRedirectionElseTheConfigurationFolders) {
  struct Case {
    std::optional<std::string> redirected, configHome;
    const char* expected;
  };
  // The redirection comes first, then XDG_CONFIG_HOME, then HOME; a relative value counts as
  // unset, as the last case shows for both variables.
  const Case cases[] = {
      {"/scratch/units", "/cfg", "/scratch/units"},
      {std::nullopt, "/cfg", "/cfg/systemd/user"},
      {std::nullopt, std::nullopt, "/home/u/.config/systemd/user"},
      {"relative", "also/relative", "/home/u/.config/systemd/user"},
  };
  const ScopedEnvironment home("HOME", "/home/u");
  for (const Case& c : cases) {
    const ScopedEnvironment redirected("QUELVAR_SYSTEMD_USER_DIR", c.redirected);
    const ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
    std::string folder;
    ASSERT_EQ(UserUnitFolder(folder), S_OK);
    EXPECT_EQ(folder, c.expected);
  }
}

TEST(UserUnitsTest, UnitNamesWriteOtherBytesAsHexadecimalAfterADash) {
  // The dash itself is written as "-2D", so "a-b" becomes "a-2Db" and cannot be mistaken for an
  // escape.
  const std::pair<const char*, const char*> cases[] = {
      {"Quelvar_{0A1b}", "Quelvar_-7B0A1b-7D"},
      {"A.z_9", "A.z_9"},
      {"a-b", "a-2Db"},
      {"a b/c\\", "a-20b-2Fc-5C"},
      {"\xC3\xA9", "-C3-A9"},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(UnitNameOf(text), name) << text;
}

class UserUnitFiles : public ::testing::Test {
 protected:
  // The order of the members matters: the folder path is built from the scratch folder, and the
  // redirection from that path.
  test::ScratchFolder scratch;
  std::string folder = scratch / "config/systemd/user";
  ScopedEnvironment redirected{"QUELVAR_SYSTEMD_USER_DIR", folder};
};

TEST_F(UserUnitFiles, AUnitIsWrittenInAMissingFolderFoundAndRemoved) {
  // Starts as true so that the false below must come from the call.
  bool exists = true;
  ASSERT_EQ(FindUserUnit("job.service", exists), S_OK);
  EXPECT_FALSE(exists);
  ASSERT_EQ(WriteUserUnit("job.service", "[Unit]\n"), S_OK);
  EXPECT_EQ(test::ReadFile(folder + "/job.service"), "[Unit]\n");
  // A second write replaces the whole content instead of adding to it.
  ASSERT_EQ(WriteUserUnit("job.service", "[Service]\n"), S_OK);
  EXPECT_EQ(test::ReadFile(folder + "/job.service"), "[Service]\n");
  ASSERT_EQ(FindUserUnit("job.service", exists), S_OK);
  EXPECT_TRUE(exists);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
      << "no temporary file stays";

  EXPECT_EQ(RemoveUserUnit("job.service"), S_OK);
  ASSERT_EQ(FindUserUnit("job.service", exists), S_OK);
  EXPECT_FALSE(exists);
  // Removing a missing unit is an error, Win32 code 2 for a file not found, whereas finding one
  // succeeds and answers false.
  EXPECT_EQ(RemoveUserUnit("job.service"), HResultFromWin32(2));
}

TEST_F(UserUnitFiles, NamesOutsideTheFolderAreRefused) {
  const HRESULT invalid = HResultFromWin32(kWin32InvalidParameter);
  for (const char* name : {"", ".", "..", "../escape.service", "sub/x.service", "/etc/x.service"}) {
    bool exists = false;
    EXPECT_EQ(FindUserUnit(name, exists), invalid) << name;
    EXPECT_EQ(WriteUserUnit(name, "x"), invalid) << name;
    EXPECT_EQ(RemoveUserUnit(name), invalid) << name;
  }
  // The refusal comes before anything is created, so even the unit folder is still missing.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace qv
