// The File menu's export and import entries over a profile runner in a
// scratch home, with the file dialog answered by the test: what an export
// writes, what an import takes back, and that a file that is not of the
// entry's kind changes nothing, the saved files included.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsFile.h"
#include "storage/locations/PathBase.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallProfile.h"
#include "ui/FileNameDialog.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/WndHandle.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/SettingsTransferItems.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Drives the export and import entries as a user would, from the press to the files and the
// profile in memory. Run queues one dialog answer, executes the item and then runs the deferred
// calls, so a test can look at the result straight afterwards. The fixture supplies a profile of
// two jobs, a registered window and saved settings; errorBox keeps the messages shown and gives
// the answers to questions. Tests take a state before an action with JobsAndFolders, FtpPassword
// or Snapshot and compare it afterwards.
constexpr char kPassword[] = "Export-Test-Pass-71";

// Answers the file dialog with the paths given, first to last, then cancels;
// keeps what it was asked.
class ScriptedFileNameDialog {
 public:
  // The installed function holds this object's address, which is why copying is deleted and the
  // destructor has to take the function out again.
  ScriptedFileNameDialog() {
    InstallFileNameDialog([this](WindowHandle, const FileNameRequest& request, std::string& path) {
      // Recorded before an answer is looked up, so a cancelled dialog is counted too.
      asked.push_back(request);
      // Running out of answers cancels, just as a queued nullopt does; in both cases the caller's
      // path is left untouched.
      if (answers.empty()) return false;
      // A copy and not a reference, because pop_front destroys the element.
      const std::optional<std::string> answer = answers.front();
      answers.pop_front();
      if (answer) path = *answer;
      return answer.has_value();
    });
  }
  ~ScriptedFileNameDialog() { InstallFileNameDialog({}); }
  ScriptedFileNameDialog(const ScriptedFileNameDialog&) = delete;
  ScriptedFileNameDialog& operator=(const ScriptedFileNameDialog&) = delete;

  std::deque<std::optional<std::string>> answers;
  std::vector<FileNameRequest> asked;
};

// Has a parser independent of the program confirm that the file is well formed; --noout keeps it
// from printing the document.
bool PassesXmllint(const std::string& path) {
  return RunProgram({"xmllint", "--noout", path}) == 0;
}

// A file's bytes, or "<none>" without one: two snapshots compare equal only
// when nothing was written.
std::string Snapshot(const std::string& path) {
  return fs::is_regular_file(path) ? ReadFile(path) : std::string("<none>");
}

// A folder the user cannot write into. Permissions do not bind the
// superuser, for whom the kernel's object folder stands in.
class UnwritableFolder {
 public:
  UnwritableFolder() {
    // Mode 0555 still lets the folder be listed and entered, but no entry can be created in it.
    // The scratch folder already exists here, being a member.
    if (geteuid() != 0) chmod(scratch_.Path().c_str(), 0555);
  }
  // Runs before the member's own destructor, so the folder is writable again by the time that one
  // starts. For the superuser it only touches the unused scratch folder.
  ~UnwritableFolder() { chmod(scratch_.Path().c_str(), 0755); }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  // Depends on the same user check as the constructor, so the path handed out is the one that
  // cannot be written.
  std::string Path() const { return geteuid() != 0 ? scratch_.Path() : "/sys"; }

 private:
  ScratchFolder scratch_;
};

// The folder's entries whose names hold one of the stems: what an export
// left there, temporary files included.
std::vector<std::string> EntriesNamed(const std::string& folder,
                                      const std::vector<std::string>& stems) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // A name holding two of the stems is listed twice, which does not matter to a caller that
    // expects an empty list.
    for (const std::string& stem : stems)
      if (name.find(stem) != std::string::npos) found.push_back(name);
  }
  return found;
}

// Sets up two jobs: "Alpha", the current one, with a local folder and an FTP folder whose address
// carries the password, and "Photos". Each test starts with the window open and no message boxes
// recorded.
class SettingsTransferItemsTest : public ProfileTest {
 protected:
  void SetUp() override {
    // Has to come first, since the job renamed on the next line exists only after it.
    Start();
    JobAt(0)->m_sGivenName = NewStringObject("Alpha");
    std::vector<CSyncTreeDoc*> trees;
    // The walk only collects the trees, and their paths are changed after it has ended. Returning
    // true from the callback carries on to the next tree.
    ForEachTree(*JobAt(0), [&](CSyncTreeDoc& tree) {
      trees.push_back(&tree);
      return true;
    });
    // Guards the two indexed accesses below; a fatal failure here also keeps the test body from
    // running.
    ASSERT_EQ(trees.size(), 2u);
    ASSERT_TRUE(trees[0]->ChangePath(folders.Path()));
    // Puts the password into the folder's address, so the exports have a secret that must not show
    // up in the files.
    ASSERT_TRUE(trees[1]->ChangePath(std::string("ftp://me:") + kPassword + "@127.0.0.1:2121/x"));
    AddJob("Photos");
    RunDeferredCalls();
    found.UseRunner(runner.Peek());
    OpenWindow();
    // Writes the settings once, so that later snapshots compare a real file and not two absent
    // ones.
    ASSERT_TRUE(SaveAppSettingsFile(*Settings().Peek(), SettingsFile()));
    // Drops whatever was shown during set-up, so the tests can count boxes from zero.
    errorBox.shown.clear();
  }

  void OpenWindow() {
    window = CTTPtr<CWndHandle>(CreateObjectByClassKey(CWndHandle::ClassKey()));
    // The frame is given a pointer back to the handle that owns it, so the handle has to be
    // created first.
    window->SetPWnd(std::make_unique<CDAHtmlFrameWnd>(CWPtr(window.Peek())));
    auto& registry = *static_cast<CAllProfileWnds*>(windows.Get());
    // Registered under the current profile's ID. CloseWindow stores an empty value under the same
    // key, and the job import then asks no question.
    registry.LSet(DaValue(registry.m_CurrentProfileID), DaValue(CSPtr(window.Peek())));
  }
  void CloseWindow() {
    auto& registry = *static_cast<CAllProfileWnds*>(windows.Get());
    // The registry entry is emptied before the fixture lets go of its own pointer.
    registry.LSet(DaValue(registry.m_CurrentProfileID), DaValue());
    window = CTTPtr<CWndHandle>();
  }

  static CTTPtr<CAppSettings> Settings() { return GetAppSettings(); }
  static std::string SettingsFile() {
    std::string path;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(AppSettingsFilePath(path), S_OK);
    return path;
  }

  // Executes a fresh item with one dialog answer: a path to choose, or nullopt to cancel.
  template <typename Item>
  void Run(std::optional<std::string> answer) {
    dialog.answers.push_back(std::move(answer));
    menus::NewItem<Item>()->ExecuteWhenAllowed();
    // Runs what the item left for later, so the checks that follow see the finished state.
    RunDeferredCalls();
  }

  // Each job's name and the texts of its folders, in the profile's order.
  std::vector<std::string> JobsAndFolders() const {
    std::vector<std::string> lines;
    // JobAt gives null past the last job, which ends the loop.
    for (size_t index = 0; CSlnDoAssocSync* job = JobAt(index); ++index) {
      lines.push_back(job->GetAssocName());
      ForEachTree(*job, [&](CSyncTreeDoc& tree) {
        std::string text;
        tree.GetResolvedRootText(text);
        // The indent tells folders from job names, so a list compares equal only if each folder is
        // still under its own job.
        lines.push_back("  " + text);
        return true;
      });
    }
    return lines;
  }
  // The password the current job's FTP folder holds in memory.
  std::string FtpPassword() const {
    std::string password;
    // The walk goes on while nothing has been found: a tree without a device leg leaves the string
    // empty and the next one is tried. The first password found ends it.
    ForEachTree(*runner->GetActiveAssociationByDefault().Peek(), [&](CSyncTreeDoc& tree) {
      CPathBase* leg = GetDeviceLegOfPath(tree.m_TreeStorePathPtr.Peek());
      if (leg) GetStringObjectText(leg->GetMember(DaValue(CID("Password"))), password);
      return password.empty();
    });
    return password;
  }

  std::vector<std::string> ShownTexts() const {
    std::vector<std::string> shown;
    for (const ErrorBoxRequest& box : errorBox.shown) shown.push_back(box.text);
    return shown;
  }

  ScopedShippedTexts texts;
  ScratchFolder folders;
  // Kept apart from the synchronised folder, so that its list of names holds nothing but what the
  // exports wrote.
  ScratchFolder exports;
  SmallProfile found;  // the items' look-ups find the test's runner
  ScriptedFileNameDialog dialog;
  CTTPtr<CWndHandle> window;
};

TEST_F(SettingsTransferItemsTest, TheDialogStartsAtXmlFilesAndANameWithoutExtensionGetsOne) {
  Run<CMenuItemExportAppSettings>(exports / "settings");
  ASSERT_EQ(dialog.asked.size(), 1u);
  EXPECT_TRUE(dialog.asked[0].save);
  EXPECT_EQ(dialog.asked[0].initialName, "*.xml");
  EXPECT_EQ(exports.Names(), std::vector<std::string>{"settings.xml"});

  // The part after the dot already counts as an extension, so no ".xml" is added, unlike for
  // "settings" above.
  Run<CMenuItemExportAppSettings>(exports / "settings.backup");
  EXPECT_EQ(exports.Names(), (std::vector<std::string>{"settings.backup", "settings.xml"}))
      << "another extension stays as typed";

  // Cancels the dialog. It is still recorded, which lets the next line check that an import asks
  // for a file to open and not to save.
  Run<CMenuItemImportAppSettings>(std::nullopt);
  EXPECT_FALSE(dialog.asked.back().save);
  EXPECT_TRUE(errorBox.shown.empty()) << "a cancel shows nothing";
  EXPECT_FALSE(context.HasError());
}

TEST_F(SettingsTransferItemsTest, ExportThenImportReadsBackEqualWithoutThePasswordInTheClear) {
  // Taken before any export and used as the reference for both the profile import and the job
  // import.
  const std::vector<std::string> before = JobsAndFolders();
  ASSERT_EQ(Settings()->ItemsPerPage->SetValue("77"), 1);

  Run<CMenuItemExportAppSettings>(exports / "settings.xml");
  Run<CMenuItemExportProfileSettings>(exports / "profile.xml");
  Run<CMenuItemExportAssocSettings>(exports / "job.xml");
  for (const char* name : {"settings.xml", "profile.xml", "job.xml"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(exports / name));
    EXPECT_TRUE(PassesXmllint(exports / name));
    // The password must not appear as plain text in any of the three files, though after the
    // imports below the FTP folder has to hold it again.
    EXPECT_EQ(ReadFile(exports / name).find(kPassword), std::string::npos);
  }
  EXPECT_NE(ReadFile(exports / "job.xml").find("Alpha"), std::string::npos);
  EXPECT_EQ(ReadFile(exports / "job.xml").find("Photos"), std::string::npos)
      << "the job file holds the current job only";

  // Moves the setting away from the exported 77, so reading 77 later proves that the value came
  // from the file.
  ASSERT_EQ(Settings()->ItemsPerPage->SetValue("33"), 1);
  Run<CMenuItemImportAppSettings>(exports / "settings.xml");
  EXPECT_EQ(Settings()->ItemsPerPage->ValueText(), "77");

  // Takes "Photos" out, so the profile import has something to bring back; without this, an import
  // that does nothing would pass.
  runner->RemoveAssoc(JobAt(1));
  RunDeferredCalls();
  ASSERT_EQ(JobNames(), std::vector<std::string>{"Alpha"});
  Run<CMenuItemImportProfileSettings>(exports / "profile.xml");
  EXPECT_EQ(JobsAndFolders(), before);
  EXPECT_EQ(FtpPassword(), kPassword);

  JobAt(0)->m_sGivenName = NewStringObject("Renamed");
  // Queued before the run, because the question comes up while the item executes. The two imports
  // before this one need no answer.
  errorBox.answers.push_back(BoxAnswer::Yes);
  Run<CMenuItemImportAssocSettings>(exports / "job.xml");
  EXPECT_EQ(JobsAndFolders(), before);
  EXPECT_EQ(FtpPassword(), kPassword);
  // The boxes were not cleared within this test, so a single one also shows that the exports and
  // earlier imports displayed nothing.
  ASSERT_EQ(errorBox.shown.size(), 1u) << "only the question";
  EXPECT_EQ(errorBox.shown[0].text, GetLocText(CID("import_job_message")));
  EXPECT_FALSE(context.HasError());
}

TEST_F(SettingsTransferItemsTest, AJobImportNeedsTheUsersYesInTheProfileWindow) {
  Run<CMenuItemExportAssocSettings>(exports / "job.xml");
  JobAt(0)->m_sGivenName = NewStringObject("Renamed");
  // The state after the rename is the reference here: an import that went through would turn the
  // name back to "Alpha".
  const std::vector<std::string> renamed = JobsAndFolders();
  // No box answer is queued, and the question then counts as declined.
  Run<CMenuItemImportAssocSettings>(exports / "job.xml");
  EXPECT_EQ(ShownTexts(), std::vector<std::string>{GetLocText(CID("import_job_message"))});
  EXPECT_EQ(JobsAndFolders(), renamed) << "No";

  errorBox.shown.clear();
  CloseWindow();
  // A Yes lies ready although no question may appear, so the unchanged jobs cannot be put down to
  // a No.
  errorBox.answers.push_back(BoxAnswer::Yes);
  Run<CMenuItemImportAssocSettings>(exports / "job.xml");
  EXPECT_TRUE(errorBox.shown.empty()) << "no window, no question";
  EXPECT_EQ(JobsAndFolders(), renamed);
}

TEST_F(SettingsTransferItemsTest, ABadImportSaysWhyAndChangesNothing) {
  // These two exports are good files; they serve below as input for the wrong entry or as raw
  // material for damaged copies.
  Run<CMenuItemExportProfileSettings>(exports / "profile.xml");
  Run<CMenuItemExportAssocSettings>(exports / "job.xml");
  const std::string profile = ReadFile(exports / "profile.xml");
  CSPtr options;
  {
    CTTPtr<CXMLWriter> writer;
    writer.MakeNew();
    // Serialises the option tree alone, which gives well-formed XML whose root is an option node
    // and not the settings object.
    ASSERT_TRUE(writer->StandartSerialize(DaValue::Strong(Settings()->Options()), options));
  }
  std::vector<uint8_t> optionsBytes;
  ASSERT_TRUE(GetByteBufferBytes(options.Get(), optionsBytes));
  WriteFile(exports / "options.xml", std::string(optionsBytes.begin(), optionsBytes.end()));
  WriteFile(exports / "empty.xml", "");
  WriteFile(exports / "truncated.xml", profile.substr(0, profile.size() / 2));
  WriteFile(exports / "text.xml", "neither markup nor settings\n");
  // Finds the last "?>" that starts at or before position 200, the end of the XML declaration.
  // With a declaration of 21 characters the match is at 19 and the DOCTYPE goes in at 21; without
  // a match it goes in at 0.
  const size_t declarationEnd = profile.rfind("?>", 200);
  const size_t afterDeclaration = declarationEnd == std::string::npos ? 0 : declarationEnd + 2;
  // Apart from the inserted DOCTYPE the file equals the good profile, so a refusal can only be due
  // to it.
  WriteFile(exports / "doctype.xml", profile.substr(0, afterDeclaration) +
                                         "<!DOCTYPE x [<!ENTITY e \"e\">]>" +
                                         profile.substr(afterDeclaration));
  fs::create_directory(exports / "folder.xml");
  // The superuser reads any file: for it a pipe, which no one reads as a file.
  const std::string unreadable = exports / "unreadable.xml";
  if (geteuid() != 0) {
    WriteFile(unreadable, profile);
    chmod(unreadable.c_str(), 0);
  } else {
    // A blocking open of a pipe for reading waits for a writer, so an import that opened it that
    // way would hang instead of failing.
    ASSERT_EQ(mkfifo(unreadable.c_str(), 0600), 0);
  }
  // Finishes the work left by the exports and forgets their boxes before the states to compare are
  // taken.
  RunDeferredCalls();
  errorBox.shown.clear();

  const std::string profileKind = "Profile";
  const std::string settingsKind = "Settings";
  const auto wrongFormat = [](const std::string& path) {
    return GetLocText1(CID("IncorrectFileFormat"), path);
  };
  struct Case {
    const char* what;
    std::string path;
    bool throughProfile;  // else the settings entry
    std::string message;
  };
  // Files that parse but hold another class name both the expected and the found kind. Input that
  // cannot be read as settings at all gets the format message with its path.
  const Case cases[] = {
      {"a job file through the profile entry", exports / "job.xml", true,
       GetLocText2(CID("IncorrectImportType"), profileKind, "Job")},
      {"a foreign root class", exports / "options.xml", false,
       GetLocText2(CID("IncorrectImportType"), settingsKind, COptionNode::ClassKey().ToString())},
      {"a profile through the settings entry", exports / "profile.xml", false,
       GetLocText2(CID("IncorrectImportType"), settingsKind, profileKind)},
      {"empty", exports / "empty.xml", true, wrongFormat(exports / "empty.xml")},
      {"truncated", exports / "truncated.xml", true, wrongFormat(exports / "truncated.xml")},
      {"not XML", exports / "text.xml", false, wrongFormat(exports / "text.xml")},
      {"a DOCTYPE", exports / "doctype.xml", true, wrongFormat(exports / "doctype.xml")},
      {"a folder", exports / "folder.xml", true, wrongFormat(exports / "folder.xml")},
      {"unreadable", unreadable, true, wrongFormat(unreadable)},
  };
  // Taken once for all cases, so a change made by one of them also shows in those after it. The
  // file snapshots are taken anew for each case.
  const std::vector<std::string> jobs = JobsAndFolders();
  const std::string itemsPerPage = Settings()->ItemsPerPage->ValueText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string savedProfile = Snapshot(UserProfile());
    const std::string savedSettings = Snapshot(SettingsFile());
    errorBox.shown.clear();
    if (c.throughProfile)
      Run<CMenuItemImportProfileSettings>(c.path);
    else
      Run<CMenuItemImportAppSettings>(c.path);
    // Has to be fatal, since back() on an empty vector is undefined.
    ASSERT_FALSE(errorBox.shown.empty());
    EXPECT_EQ(errorBox.shown.back().text, c.message);
    EXPECT_EQ(errorBox.shown.back().caption, CThreadGlobals::Instance().ApplicationName());
    EXPECT_EQ(JobsAndFolders(), jobs);
    EXPECT_EQ(Settings()->ItemsPerPage->ValueText(), itemsPerPage);
    EXPECT_EQ(Snapshot(UserProfile()), savedProfile);
    EXPECT_EQ(Snapshot(SettingsFile()), savedSettings);
  }
  chmod(unreadable.c_str(), 0600);
}

TEST_F(SettingsTransferItemsTest, AnExportThatCannotBeWrittenShowsWhyAndLeavesNoFile) {
  const UnwritableFolder readOnly;
  // The dialog answer has no extension, but the message must name the path with ".xml", the one
  // the export tried to write.
  const std::string target = readOnly.Path() + "/settings.xml";
  Run<CMenuItemExportAppSettings>(readOnly.Path() + "/settings");
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_NE(errorBox.shown[0].text.find(target), std::string::npos) << errorBox.shown[0].text;
  EXPECT_FALSE(fs::exists(target));

  errorBox.shown.clear();
  Run<CMenuItemExportAssocSettings>(readOnly.Path() + "/job");
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_NE(errorBox.shown[0].text.find(readOnly.Path() + "/job.xml"), std::string::npos);

  errorBox.shown.clear();
  Run<CMenuItemExportProfileSettings>(readOnly.Path() + "/profile");
  EXPECT_FALSE(errorBox.shown.empty()) << "the profile's write error is shown";
  EXPECT_FALSE(fs::exists(readOnly.Path() + "/profile.xml"));
  // Searches by stem and not by full name, so a temporary file named after its target would be
  // found as well.
  EXPECT_EQ(EntriesNamed(readOnly.Path(), {"settings", "job", "profile"}),
            std::vector<std::string>())
      << "no temporary file is left";
}

}  // namespace
}  // namespace qv::test
