// The autostart entry kept in step with the option "StartOnUserLogin".
#include <gtest/gtest.h>

#include "app/StartOnUserLogin.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/AppSettings.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// Runs each test with a base folder whose name holds a blank, so the command needs its quotes, and
// with a scratch home that takes the entry file.
class StartOnUserLoginTest : public ::testing::Test {
 protected:
  StartOnUserLoginTest() { CThreadGlobals::Instance().SetBaseFolder("/opt/Quelvar Suite"); }
  // The base folder belongs to a process-wide object and would otherwise leak into later tests.
  ~StartOnUserLoginTest() override { CThreadGlobals::Instance().SetBaseFolder(savedBase); }

  std::string EntryName() const {
    const std::string& title = CThreadGlobals::Instance().ProductTitle();
    return title.empty() ? CThreadGlobals::Instance().ApplicationName() : title;
  }
  std::string EntryFile() const {
    return home.ConfigFolder() + "/autostart/" + EntryName() + ".desktop";
  }
  // The tests read an empty text as the entry being gone.
  std::string EntryText() const { return ReadFile(EntryFile()); }

  // Member initialisers run before the constructor's body, so this still gets the folder from
  // before the change.
  const std::string savedBase = CThreadGlobals::Instance().BaseFolder();
  ScratchHome home;
  ScopedErrorContext context;
  CTTPtr<CAppSettings> settings{CreateObjectByClassKey(CAppSettings::ClassKey())};
};

TEST_F(StartOnUserLoginTest, TheEntryStartsTheLauncherMinimisedAndIsAValidDesktopEntry) {
  EXPECT_EQ(GetStartOnUserLoginCommand(), "\"/opt/Quelvar Suite/bin/quelvar\" -m");
  EXPECT_FALSE(IsStartOnUserLoginValueSet());
  ASSERT_TRUE(SetStartOnUserLoginValue(true));
  EXPECT_TRUE(IsStartOnUserLoginValueSet());
  EXPECT_EQ(EntryText(), "[Desktop Entry]\nType=Application\nName=" + EntryName() +
                             "\nExec=\"/opt/Quelvar Suite/bin/quelvar\" -m\n"
                             "X-GNOME-Autostart-enabled=true\n");
  // Needs desktop-file-validate on the machine; 0 means that the tool accepts the file.
  EXPECT_EQ(RunProgram({"desktop-file-validate", EntryFile()}), 0);
  ASSERT_TRUE(SetStartOnUserLoginValue(false));
  EXPECT_TRUE(EntryText().empty());
  // Switching off with no entry left still counts as success.
  EXPECT_TRUE(SetStartOnUserLoginValue(false));
}

TEST_F(StartOnUserLoginTest, AtStartAnEntryDifferingOnlyInLetterCaseIsWrittenAgain) {
  ASSERT_TRUE(SetStartOnUserLoginValue(true));
  // The path differs from the expected command only in "quelvar suite" against "Quelvar Suite", so
  // a comparison that ignores letter case would wrongly accept it.
  WriteFile(EntryFile(),
            "[Desktop Entry]\nType=Application\nName=x\n"
            "Exec=\"/opt/quelvar suite/bin/quelvar\" -m\n");
  EXPECT_FALSE(IsStartOnUserLoginValueSet());
  settings->StartOnUserLogin->SetIntValue(1);
  InitializeStartOnUserLoginOption(*settings.Peek());
  EXPECT_TRUE(IsStartOnUserLoginValueSet());
  EXPECT_EQ(settings->StartOnUserLogin->IntValue(), 1);
}

TEST_F(StartOnUserLoginTest, AtStartTheOptionOffLeavesAnEntryAlone) {
  ASSERT_TRUE(SetStartOnUserLoginValue(true));
  // The option has not been set in this test. The start leaves the entry in place, whereas a
  // change of the option to 0 removes it, as the subscription test shows.
  InitializeStartOnUserLoginOption(*settings.Peek());
  EXPECT_TRUE(IsStartOnUserLoginValueSet());
}

TEST_F(StartOnUserLoginTest, WithoutAFolderForTheEntryTheOptionIsSwitchedOff) {
  WriteFile(home / "plain-file", "not a folder");
  // The configuration folder would lie below a plain file, so it cannot be created and writing the
  // entry fails.
  home.Set("XDG_CONFIG_HOME", home / "plain-file/config");
  settings->StartOnUserLogin->SetIntValue(1);
  InitializeStartOnUserLoginOption(*settings.Peek());
  EXPECT_EQ(settings->StartOnUserLogin->IntValue(), 0);
}

TEST_F(StartOnUserLoginTest, EveryChangeOfTheOptionWritesOrRemovesTheEntry) {
  const CSPtr callback = SubscribeStartOnUserLoginOption(*settings.Peek());
  ASSERT_TRUE(callback);
  settings->StartOnUserLogin->SetIntValue(1);
  EXPECT_TRUE(IsStartOnUserLoginValueSet());
  settings->StartOnUserLogin->SetIntValue(0);
  EXPECT_TRUE(EntryText().empty());
  // The changes made through the subscription must not leave an error behind either.
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
