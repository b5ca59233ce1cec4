/*
 * Exercises the registration of a shell extension against scratch registry hives kept in a folder,
 * from the text of the script to the menu entries the built module offers. The fixture sets a
 * fixed base folder, from which the module path is formed, and puts the former one back at the
 * end. The tests apply the script with 1 to register or 0 to remove, then read the keys back or
 * look at the hive folders directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Registry.h"
#include "settings/stores/ExplorerRegistration.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchStores.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const std::string kClsid(kLudmoorClsid);
// The key paths build on the strings above them. Initialisation within one source file runs from
// top to bottom, so this order has to stay.
const std::string kClassKey = "CLSID\\" + kClsid;
const std::string kServerKey = kClassKey + "\\InProcServer32";
const std::string kHandlerKey = "Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor";

// Ends each line with CR LF, the last one too, so the comparison also covers the line endings of
// the script.
std::string CrlfLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Gives "(missing)" both when the key cannot be opened and when the value cannot be read, so one
// comparison checks presence and content. An empty name reads the default value, written as @ in
// the script.
std::string ClassesRootString(const std::string& path, const std::string& name) {
  RegKey key;
  std::string text;
  if (key.Open(RegHive::ClassesRoot, path, RegOpenMode::Read) != kRegOk ||
      key.QueryString(name, text) != kRegOk)
    return "(missing)";
  return text;
}

bool ClassesRootKeyExists(const std::string& path) {
  RegKey key;
  // Read mode matters: opening with ReadWrite creates a key that is not there, as
  // ALeftOverClassKeyCountsAsEnabled makes use of, and the check would then prove itself.
  return key.Open(RegHive::ClassesRoot, path, RegOpenMode::Read) == kRegOk;
}

class ExplorerRegistrationTest : public ::testing::Test {
 protected:
  // The base folder is global state that outlives the test, so the old value is saved before the
  // body replaces it. The space in the new path shows that the module path is written whole.
  ExplorerRegistrationTest() : savedBase_(CThreadGlobals::Instance().BaseFolder()) {
    CThreadGlobals::Instance().SetBaseFolder("/opt/Quelvar Suite");
  }
  ~ExplorerRegistrationTest() override { CThreadGlobals::Instance().SetBaseFolder(savedBase_); }

  std::string savedBase_;
  test::ScratchStores scratch_;
  ScopedErrorContext errors_;
};

TEST_F(ExplorerRegistrationTest, ScriptsAreFilledIn) {
  EXPECT_EQ(
      FillExplorerExtensionScript(true),
      CrlfLines({
          "Windows Registry Editor Version 5.00",
          "",
          "[HKEY_CLASSES_ROOT\\CLSID\\{DA22D951-1B81-4495-8937-60D54DE2A453}]",
          "@=\"Drevlan Sync Ludmoor\"",
          "",
          "[HKEY_CLASSES_ROOT\\CLSID\\{DA22D951-1B81-4495-8937-60D54DE2A453}\\InProcServer32]",
          "@=\"/opt/Quelvar Suite/bin/libludmoor.so\"",
          "\"ThreadingModel\"=\"Apartment\"",
          "",
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell "
          "Extensions\\Approved]",
          "\"{DA22D951-1B81-4495-8937-60D54DE2A453}\"=\"Drevlan Sync Ludmoor\"",
          "",
          "[HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor]",
          "@=\"{DA22D951-1B81-4495-8937-60D54DE2A453}\"",
      }));
  // Removing needs no module path.
  CThreadGlobals::Instance().SetBaseFolder("");
  // A minus before a key name deletes the whole key, while =- deletes a single value. The Approved
  // key is shared with other extensions, so only the one value is taken out of it.
  EXPECT_EQ(FillExplorerExtensionScript(false),
            CrlfLines({
                "Windows Registry Editor Version 5.00",
                "",
                "[-HKEY_CLASSES_ROOT\\CLSID\\{DA22D951-1B81-4495-8937-60D54DE2A453}]",
                "",
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell "
                "Extensions\\Approved]",
                "\"{DA22D951-1B81-4495-8937-60D54DE2A453}\"=-",
                "",
                "[-HKEY_CLASSES_ROOT\\Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor]",
            }));
  // With no base folder there is no module path to register, and the result is an empty script
  // instead of one with a broken path.
  EXPECT_EQ(FillExplorerExtensionScript(true), "");
}

TEST_F(ExplorerRegistrationTest, RegisterQueryUnregister) {
  EXPECT_EQ(isLudmoorEnabled(), 0);
  EXPECT_TRUE(fs::is_empty(scratch_.Root()));  // the query created nothing

  // The second round registers over an existing registration, which must succeed and change
  // nothing; the removal below is repeated for the same reason.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ApplyExplorerExtensionRegistryScript(1), 1);
    EXPECT_EQ(isLudmoorEnabled(), 1);
  }
  EXPECT_EQ(ClassesRootString(kClassKey, ""), "Drevlan Sync Ludmoor");
  EXPECT_EQ(ClassesRootString(kServerKey, ""), "/opt/Quelvar Suite/bin/libludmoor.so");
  EXPECT_EQ(ClassesRootString(kServerKey, "ThreadingModel"), "Apartment");
  EXPECT_EQ(ClassesRootString(kHandlerKey, ""), kClsid);
  EXPECT_FALSE(
      fs::exists(scratch_.Root() / "HKLM"));  // the machine-wide approval list is left alone

  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(ApplyExplorerExtensionRegistryScript(0), 1);
    EXPECT_EQ(isLudmoorEnabled(), 0);
  }
  EXPECT_FALSE(ClassesRootKeyExists(kClassKey));
  EXPECT_FALSE(ClassesRootKeyExists(kHandlerKey));
  // Removal takes away only the extension's own class key; the parent that other classes share
  // stays.
  EXPECT_TRUE(ClassesRootKeyExists("CLSID"));
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(ExplorerRegistrationTest, ALeftOverClassKeyCountsAsEnabled) {
  RegKey leftOver;
  // Opening for ReadWrite creates the class key alone, without a server or handler key, and that
  // is already enough for the query to answer 1.
  ASSERT_EQ(leftOver.Open(RegHive::ClassesRoot, kClassKey, RegOpenMode::ReadWrite), kRegOk);
  EXPECT_EQ(isLudmoorEnabled(), 1);
  EXPECT_FALSE(ClassesRootKeyExists(kHandlerKey));
}

// Quotes and backslashes have to survive the escaping in the script and come back unchanged. A
// line break would end the value's line and let the rest of the path be read as a key section, so
// such a path is refused, as is an empty one.
TEST_F(ExplorerRegistrationTest, ModulePathsAreWrittenExactlyOrRefused) {
  struct Case {
    const char* base;
    const char* registered;  // null: refused, nothing written
  } cases[] = {
      {"/home/ann/My \"Apps\"", "/home/ann/My \"Apps\"/bin/libludmoor.so"},
      {"/srv/a\\b", "/srv/a\\b/bin/libludmoor.so"},
      {"/srv/a\r\n[HKEY_CURRENT_USER\\x]", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Clears what the previous case registered; otherwise a refused path could still find the
    // older value.
    fs::remove_all(scratch_.Root() / "HKCR");
    CThreadGlobals::Instance().SetBaseFolder(c.base);
    EXPECT_EQ(ApplyExplorerExtensionRegistryScript(1), c.registered ? 1 : 0) << c.base;
    EXPECT_EQ(ClassesRootString(kServerKey, ""), c.registered ? c.registered : "(missing)")
        << c.base;
  }
  // No case may have created the key named in the path with the line break.
  EXPECT_FALSE(fs::exists(scratch_.Root() / "HKCU"));
}

TEST_F(ExplorerRegistrationTest, ARegistrationThatCannotBeWrittenAnswersZero) {
  scratch_.MakeHiveUnwritable("HKCR");
  EXPECT_EQ(ApplyExplorerExtensionRegistryScript(1), 0);
  EXPECT_EQ(isLudmoorEnabled(), 0);
}

// The class key the registration writes is the switch the extension module
// reads at every menu.
TEST_F(ExplorerRegistrationTest, TheExtensionOffersEntriesWhileRegistered) {
  test::ScratchFolder folder;
  const auto entryCount = [&] {
    std::string output;
    // The module runs in a separate host process, started anew for each count, so the count
    // reflects the registry at that moment. The module's output is shown if the host does not exit
    // with 0.
    EXPECT_EQ(test::RunProgramWithInput(
                  {QUELVAR_MODULE_HOST,
                   std::string(QUELVAR_STAGE_DIR) + "/bin/" + std::string(kLudmoorFileName),
                   "items", "d:" + folder.Path()},
                  "", output),
              0)
        << output;
    std::istringstream lines(output);
    int count = 0;
    // The comparison adds 1 for a line with the prefix and 0 for others, so other output of the
    // host does not disturb the count.
    for (std::string line; std::getline(lines, line);) count += line.starts_with("Ludmoor::");
    return count;
  };
  EXPECT_EQ(entryCount(), 0);
  ASSERT_EQ(ApplyExplorerExtensionRegistryScript(1), 1);
  EXPECT_EQ(entryCount(), 3);
  ASSERT_EQ(ApplyExplorerExtensionRegistryScript(0), 1);
  EXPECT_EQ(entryCount(), 0);
}

}  // namespace
}  // namespace qv
