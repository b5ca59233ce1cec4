// The application settings node in a scratch home with an all-users folder:
// which file it reads, the defaults it falls back to, the language it picks
// and follows, and the user's file it writes at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/serialization/SlnAppSettings.h"
#include "engine/solution/SlnRoot.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SettingsStateMaster.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/engine/solution/SolutionTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// An untouched object holds the defaults, so tests also use it as the value to compare with.
CTTPtr<CAppSettings> NewAppSettings() {
  return CTTPtr<CAppSettings>(CreateObjectByClassKey(CAppSettings::ClassKey()));
}

// An application folder with English and German texts.
struct TwoLanguages : ScratchApplicationFolder {
  TwoLanguages() {
    AddFixture("en.xlf", "en.xlf");
    AddFixture("de.xlf", "de.xlf");
  }
};

class AppSettingsNodeTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the path is asked for when the scratch home is
  // already in place. EXPECT is used because the ASSERT macros cannot be used in a constructor.
  AppSettingsNodeTest() { EXPECT_EQ(AppSettingsFilePath(userFile), S_OK); }

  // A settings file whose items-per-page value tells where it came from.
  static void WriteSettingsFile(const std::string& path, int32_t itemsPerPage,
                                const char* culture = "en") {
    CTTPtr<CAppSettings> settings = NewAppSettings();
    settings->ItemsPerPage->SetIntValue(itemsPerPage);
    settings->Culture->SetValue(culture);
    // A file saved without a toolbar would be given the default one on reading; setting it here
    // makes the file complete.
    settings->SetDefaultToolbarCollection();
    ASSERT_TRUE(SaveAppSettingsFile(*settings.Peek(), path));
  }
  // Gives -1 when the file cannot be loaded, a value no test writes, so a missing file fails the
  // comparison.
  static int64_t ItemsPerPageInFile(const std::string& path) {
    CTTPtr<CAppSettings> settings = NewAppSettings();
    return LoadAppSettingsFile(*settings.Peek(), path) ? settings->ItemsPerPage->IntValue() : -1;
  }
  // Activating the node below the root makes it read its settings. Removing it again is what
  // writes them, so tests change a value in between.
  CSlnAppSettings* Activate() {
    root->ActivateChildSolution(DaValue(CSlnAppSettings::ClassKey()), CSPtr(node.Peek()));
    return node.Peek();
  }
  CAppSettings& Settings() { return *node->m_Settings.Peek(); }

  // The order of the members matters. The scratch home comes first and is destroyed last, and each
  // global registration follows the object it points to, so it is withdrawn before that object is
  // released.
  ScratchHome home;
  TwoLanguages languages;
  CTTPtr<CLocMaster> master = NewLocMaster();
  ScopedGlobalLocMaster globalMaster{master};
  // No state of an earlier test: the settings are the user's own.
  ScopedGlobalObject settingsState{CSettingsStateMaster::ClassKey(), nullptr};
  ProfileSurroundings profileSurroundings;
  RecordingErrorBox box;
  ScopedErrorContext context;
  CTTPtr<CSlnRoot> root{CreateObjectByClassKey(CSlnRoot::ClassKey())};
  ScopedGlobalObject installedRoot{CSlnRoot::ClassKey(), root.Peek()};
  CTTPtr<CSlnAppSettings> node{CreateObjectByClassKey(CSlnAppSettings::ClassKey())};
  std::string userFile;
  const std::string allUsersFile = AllUsersAppSettingsFilePath();
};

// Here the node is not activated by hand: starting the solving process creates it, and stopping
// the process writes the changed 6 over the 5. Before the start there are no settings to find.
TEST_F(AppSettingsNodeTest, TheSettingsAreFoundThroughTheSolutionTree) {
  RegisterStandInNodes();
  WriteSettingsFile(userFile, 5);
  EXPECT_EQ(GetAppSettings(false).Peek(), nullptr);
  InvokeNoParams(root.Peek(), M_StartSolvingProcess);
  CTTPtr<CAppSettings> found = GetAppSettings(false);
  ASSERT_NE(found.Peek(), nullptr);
  EXPECT_EQ(found->ItemsPerPage->IntValue(), 5);
  found->ItemsPerPage->SetIntValue(6);
  InvokeNoParams(root.Peek(), M_StopSolvingProcess);
  EXPECT_EQ(ItemsPerPageInFile(userFile), 6);
  EXPECT_FALSE(context.HasError());
}

// Each place has its own number: 5 in the user's file, 7 in the all-users file and 8 set in
// memory. Reading 7 shows which file came first, and finding 8 in the user's file shows where the
// write went.
TEST_F(AppSettingsNodeTest, TheAllUsersCopyIsReadFirstAndOnlyTheUsersCopyIsWritten) {
  WriteSettingsFile(userFile, 5);
  WriteSettingsFile(allUsersFile, 7);
  const std::string allUsersBytes = ReadFile(allUsersFile);
  Activate();
  EXPECT_EQ(Settings().ItemsPerPage->IntValue(), 7);
  Settings().ItemsPerPage->SetIntValue(8);
  root->RemoveChildSolution(DaValue(CSlnAppSettings::ClassKey()));
  EXPECT_EQ(ItemsPerPageInFile(userFile), 8);
  // Compared byte by byte, so that even a rewrite with equal settings but different text would be
  // noticed.
  EXPECT_EQ(ReadFile(allUsersFile), allUsersBytes);
  EXPECT_TRUE(box.shown.empty());
  EXPECT_FALSE(context.HasError());
}

TEST_F(AppSettingsNodeTest, WithoutAnAllUsersFileTheUsersCopyIsRead) {
  WriteSettingsFile(userFile, 5);
  fs::create_directories(allUsersFile);  // a folder of that name is no copy
  Activate();
  EXPECT_EQ(Settings().ItemsPerPage->IntValue(), 5);
  EXPECT_FALSE(context.HasError());
}

// Nothing is on disk at the start, and this is no error: neither a box nor an entry in the error
// context may appear.
TEST_F(AppSettingsNodeTest, WithoutAnyFileTheDefaultsAndTheDefaultToolbarServeAndAreWritten) {
  Activate();
  EXPECT_EQ(Settings().ToolbarCollection->ChildNodes().size(), 9u);
  EXPECT_EQ(Settings().Culture->ValueText(), "en");
  EXPECT_TRUE(box.shown.empty());
  root->RemoveChildSolution(DaValue(CSlnAppSettings::ClassKey()));
  // The default is taken from a new object, so the test holds when the default number changes.
  EXPECT_EQ(ItemsPerPageInFile(userFile), NewAppSettings()->ItemsPerPage->IntValue());
  EXPECT_FALSE(context.HasError());
}

TEST_F(AppSettingsNodeTest, ABrokenFileGivesTheDefaultsAndTheDefaultToolbarWithoutABox) {
  fs::create_directories(fs::path(userFile).parent_path());
  // The text ends in the middle of an attribute, so it cannot be read as a whole document. The
  // folder has to be made first, as the scratch home has none for the file yet.
  WriteFile(userFile, "<f c=\"C_CAppSettings\"><m k=");
  Activate();
  EXPECT_EQ(Settings().ToolbarCollection->ChildNodes().size(), 9u);
  EXPECT_EQ(Settings().ItemsPerPage->IntValue(), NewAppSettings()->ItemsPerPage->IntValue());
  EXPECT_TRUE(box.shown.empty());
  EXPECT_FALSE(context.HasError());
}

// Saved directly and not through WriteSettingsFile, which would add the default toolbar. The value
// 6 shows that the rest of the file is kept while the toolbar alone is filled in.
TEST_F(AppSettingsNodeTest, AFileWithoutToolbarGivesTheDefaultToolbar) {
  CTTPtr<CAppSettings> stored = NewAppSettings();
  stored->ItemsPerPage->SetIntValue(6);
  ASSERT_TRUE(stored->ToolbarCollection->ChildNodes().empty());
  ASSERT_TRUE(SaveAppSettingsFile(*stored.Peek(), userFile));
  Activate();
  EXPECT_EQ(Settings().ItemsPerPage->IntValue(), 6);
  EXPECT_EQ(Settings().ToolbarCollection->ChildNodes().size(), 9u);
}

// The first check covers the culture read from the file. The two changes after it show that the
// node goes on following the setting and does not react just once.
TEST_F(AppSettingsNodeTest, TheCultureOfTheFileIsTakenAndItsChangesAreFollowed) {
  WriteSettingsFile(userFile, 5, "de");
  Activate();
  EXPECT_EQ(master->GetCurrentCulture(), "de");
  Settings().Culture->SetValue("en");
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  Settings().Culture->SetValue("de");
  EXPECT_EQ(master->GetCurrentCulture(), "de");
  EXPECT_FALSE(context.HasError());
}

TEST_F(AppSettingsNodeTest, NothingIsWrittenWhileTheSettingsAreAdministered) {
  // Set before the node is activated, so that both its reading and its end happen in the
  // administered state.
  SetSettingsState(kSettingsStateAdministered);
  WriteSettingsFile(allUsersFile, 7);
  Activate();
  Settings().ItemsPerPage->SetIntValue(9);
  root->RemoveChildSolution(DaValue(CSlnAppSettings::ClassKey()));
  // The node must still shut down fully. The 9 set above is dropped: no user's file appears and
  // the all-users file keeps its 7.
  EXPECT_EQ(node->CurrentState(), 0);
  EXPECT_FALSE(fs::exists(userFile));
  EXPECT_EQ(ItemsPerPageInFile(allUsersFile), 7);
}

TEST_F(AppSettingsNodeTest, AFailedWriteIsShownAndLeavesTheOldFile) {
  WriteSettingsFile(userFile, 5);
  const std::string before = ReadFile(userFile);
  Activate();
  Settings().ItemsPerPage->SetIntValue(9);
  {
    // The limit applies only inside this block, around the removal that writes the settings. It is
    // lifted before the checks, so it affects nothing else.
    const FileSizeLimit limit(1024);
    root->RemoveChildSolution(DaValue(CSlnAppSettings::ClassKey()));
  }
  EXPECT_EQ(node->CurrentState(), 0);
  // The failure is told once in a box and does not stay in the error context, which is checked at
  // the end.
  EXPECT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(ReadFile(userFile), before);
  // Counts what is in the folder of the user's file; the old settings file must be the only entry.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(fs::path(userFile).parent_path()))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left";
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
