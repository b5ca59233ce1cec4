// Apply, OK and Defaults of the options window over the files of a scratch
// home: what they write, what they refuse before changing anything, and a
// write that fails on a full disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/core/FuncCallback.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/options/IntOptionNode.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallDisk.h"
#include "tests/ui/options/OptionsTestWorld.h"
#include "ui/options/OptionFrameWnd.h"

// A job that keeps its name whatever it is asked.
class CStubbornJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CStubbornJob, CSlnDoAssocSync)
 public:
  // Does nothing and leaves the answer empty. It is registered below under the key of
  // SetAssocName, so a rename by key ends here and the job keeps its name.
  void MSetAssocName(DaValueList&, DaValueList&) {}
};

QV_REGISTER_CLASS(CStubbornJob)
QV_REGISTER_METHOD(CStubbornJob, SetAssocName)

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The tests edit the trees of an open options window, call Apply, and then compare three places:
// the window's copy, the live objects and the files. Each of them can be right while another is
// wrong.
class OptionApplyTest : public OptionsTestWorld {
 public:
  // A window hears of profile changes while Apply runs, twice.
  void ProfileChangesMeanwhile(DaValueList&, DaValueList&) {
    // Notes which tree the window holds at this moment, so the test can tell whether it was
    // rebuilt before Apply had ended.
    seenDuringApply = window->m_spAppOptionsEdit.Peek();
    InvokeNoParams(window.Peek(), M_OnSyncProfileChanged);
    InvokeNoParams(window.Peek(), M_OnSyncProfileChanged);
  }
  // Only compared as an address and never followed, as the tree may be gone by then.
  COptionNode* seenDuringApply = nullptr;

 protected:
  // Lets the recorder hear profile changes too, which the test without edits needs to prove that
  // none was fired.
  OptionApplyTest() { AddEventHandler(runner.Peek(), M_OnSyncProfileChanged, recorder.Peek()); }
  void SetUp() override {
    ASSERT_TRUE(Open());
    // The scratch profile's own first save is done.
    RunPostedCalls();
    // Events of opening and of the first save are dropped, so those counted later belong to the
    // test.
    recorder->events.clear();
  }
  // Looked up on each use, because a rebuild of the window replaces its nodes.
  COptionNode* ItemsPerPage() { return EditedAppOption("ItemsPerPage"); }
  // Changes only the caption in the window; the job itself gets the name when Apply runs.
  void Rename(const char* job, const char* name) {
    options::SetCaptionText(*EditedJob(job), name);
  }
  // Reads the groups of the live profile, in its order, not those the window shows.
  std::vector<std::string> GroupNames() const {
    std::vector<std::string> names;
    CUnivList* groups = runner->GetProfileDoc()->m_spSyncGroup.Peek();
    for (Position position = groups->GetHeadPosition(); position;) {
      std::string name;
      GetStringObjectText(
          DaValue(dynamic_cast<CSyncGroupDoc*>(groups->GetNext(position).GetPtr())->m_spGroupName),
          name);
      names.push_back(name);
    }
    return names;
  }
  // Loads the file into a new object, so the value comes from the disk and cannot be the one
  // already in memory.
  int64_t StoredItemsPerPage() {
    CTTPtr<CAppSettings> stored(CreateObjectByClassKey(CAppSettings::ClassKey()));
    EXPECT_TRUE(LoadAppSettingsFile(*stored.Peek(), SettingsFile(), DamagedFile::Leave));
    return stored->ItemsPerPage->IntValue();
  }
};

TEST_F(OptionApplyTest, ApplyWritesTheChangedValuesToBothFilesAtOnce) {
  ASSERT_EQ(SetValue(ItemsPerPage(), DaValue(40)), "40");
  Rename("Beta", "Gamma");
  // The order page still knows the job by its old name, although its caption was changed to Gamma
  // in the line above. Selecting it and pressing the button moves it ahead of Alpha.
  SetValue(window->m_spOrderEdit.Peek(), DaValue(NewStringObject("Beta")));
  Press(window->m_spOrderEdit->GetByName("ButtonUp").Peek());
  Press(window->m_spGroupsEdit->GetByName("AddNewGroup").Peek());
  SetValue(EditedOption("Alpha", "check_timeout_lock"), DaValue(45));

  ASSERT_TRUE(Apply());
  ASSERT_FALSE(context.HasError()) << context.ErrorTexts().front();
  // The value must have reached both the file and the settings in use.
  EXPECT_EQ(StoredItemsPerPage(), 40);
  EXPECT_EQ(appSettings->ItemsPerPage->IntValue(), 40);
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"Gamma", "Alpha"}));
  EXPECT_EQ(alpha->Settings()->check_timeout_lock->IntValue(), 45);
  // Read straight after Apply, before any posted call has had a chance to run.
  const std::string profile = ReadFile(ProfileFile());
  ASSERT_NE(profile.find("Gamma"), std::string::npos) << "written without waiting for the loop";
  // The place in the text stands for the order of the jobs in the file.
  EXPECT_LT(profile.find("Gamma"), profile.find("Alpha"));
  const std::string added = GetLocText(CID("new_group_name")) + " 1";
  EXPECT_NE(profile.find(added), std::string::npos);
  // The new group stands ahead of the one that was there before.
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{added, "Team"}));
  EXPECT_EQ(recorder->Of(M_OnJobsReordered), 1u);
}

TEST_F(OptionApplyTest, ApplyWithNothingEditedChangesAndFiresNothing) {
  const std::string profile = ReadFile(ProfileFile());
  ASSERT_TRUE(Apply());
  // A late save or event would only happen in the loop, so it is run before the checks.
  RunPostedCalls();
  EXPECT_TRUE(recorder->events.empty());
  // The scratch home starts without a settings file, and an Apply without edits must not create
  // one.
  EXPECT_FALSE(fs::exists(SettingsFile()));
  EXPECT_EQ(ReadFile(ProfileFile()), profile);
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionApplyTest, AGroupOrderSurvivesApplyAndReopening) {
  // Made in the profile behind the window, so the window is closed and opened again to show it.
  runner->CreateNewSyncGroupByName("Zulu");
  Close();
  ASSERT_TRUE(Open());
  const auto shown = [&] {
    std::vector<std::string> names;
    // The list has other nodes besides the groups, so they are picked out by type.
    for (const COptionNodePtr& child : window->m_spGroupsEdit->GetChildNodeByIndex(0)->ChildNodes())
      if (child->m_nNodeType == options::kNodeTypeJobGroup) names.push_back(child->NameText());
    return names;
  };
  // The profile's order, which Apply stores as the page shows it.
  EXPECT_EQ(shown(), (std::vector<std::string>{"Team", "Zulu"}));
  COptionNode* team = window->m_spGroupsEdit->GetByName("Team").Peek();
  // PR_Def is the group and PR_Value the job to put in it. This gives Apply something to store
  // about the groups without touching their order.
  DaValueList in{PR_Def, DaValue::Weak(team), PR_Value, DaValue::Weak(beta), M_AddAssocToGroup}, out;
  Invoke(window.Peek(), in, out);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Team", "Zulu"}));
  Close();
  ASSERT_TRUE(Open());
  EXPECT_EQ(shown(), (std::vector<std::string>{"Team", "Zulu"}));
  // Two controls come first in a group, then its jobs; the added one follows the one already
  // there.
  EXPECT_EQ(ChildNames(window->m_spGroupsEdit->GetByName("Team").Peek()),
            (std::vector<std::string>{"btn", "more", "Alpha", "Beta"}));
}

TEST_F(OptionApplyTest, AProfileChangeDuringApplyRebuildsTheWindowOnceAfterIt) {
  // A window hears of profile changes while the jobs are reordered.
  const CSPtr during = NewFuncCallback<&OptionApplyTest::ProfileChangesMeanwhile>(this);
  // Apply fires this event only when jobs change places, which is why Beta is moved up below.
  AddEventHandler(runner.Peek(), M_OnJobsReordered, during.Get());
  COptionNode* before = window->m_spAppOptionsEdit.Peek();
  SetValue(window->m_spOrderEdit.Peek(), DaValue(NewStringObject("Beta")));
  Press(window->m_spOrderEdit->GetByName("ButtonUp").Peek());
  // Counted before Apply, so the drawings made by opening the window are left out.
  const size_t drawn = PageCalls(kShimTree).size();
  ASSERT_TRUE(Apply());
  EXPECT_EQ(seenDuringApply, before) << "rebuilt while Apply ran";
  // The tree must be new once Apply is over: the two notices were put off, not lost.
  EXPECT_NE(window->m_spAppOptionsEdit.Peek(), before);
  // One rebuild draws the tree twice: filled, then its page selected.
  EXPECT_EQ(PageCalls(kShimTree).size(), drawn + 2);
  // A tree filled a second time on top of the first would have more than six children.
  EXPECT_EQ(ChildNames(window->m_spOrderEdit.Peek()).size(), 6u);
  EXPECT_EQ(window->m_spOrderEdit->GetChildNodeByIndex(4)->ValueText(), "Beta");
}

// New names are checked against the names in the profile and against each other. Even the swap is
// refused, although its final names would be unique, because each new name still belongs to
// another job.
TEST_F(OptionApplyTest, ANameTheProfileCannotTakeIsRefusedBeforeAnythingChanges) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> renames;
  } cases[] = {
      {"an empty name", {{"Alpha", ""}}},
      {"a blank name", {{"Alpha", "  "}}},
      {"another job's name", {{"Alpha", "Beta"}}},
      {"the name another job gets", {{"Alpha", "Omega"}, {"Beta", "Omega"}}},
      {"a swap", {{"Alpha", "Beta"}, {"Beta", "Alpha"}}},
  };
  const std::string profile = ReadFile(ProfileFile());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Opens the window anew for each row, so the edits of the row before are gone.
    Close();
    ASSERT_TRUE(Open());
    ScopedErrorContext refused;
    // A valid edit beside the bad name: it must stay unstored as well, which shows that the names
    // are checked before anything is written.
    SetValue(ItemsPerPage(), DaValue(40));
    for (const auto& [job, name] : c.renames) Rename(job, name);
    EXPECT_FALSE(Apply());
    ASSERT_TRUE(refused.HasError());
    // The error names the first renamed job by the name it still has.
    EXPECT_NE(refused.ErrorTexts().front().find(c.renames.front().first), std::string::npos)
        << refused.ErrorTexts().front();
    EXPECT_EQ(JobNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(appSettings->ItemsPerPage->IntValue(), 15);
    EXPECT_FALSE(fs::exists(SettingsFile()));
    EXPECT_EQ(ReadFile(ProfileFile()), profile);
    // Must be back at 0 after a refusal as well. A window that still counted as applying would go
    // on putting off its rebuilds.
    EXPECT_EQ(window->m_nApplying, 0);
  }
}

TEST_F(OptionApplyTest, ARenameTheJobStillRefusesKeepsTheOldCaptionsAndIsTold) {
  // The name "Renamed" is free, so the check before Apply lets it pass. That the job keeps its old
  // name comes out only when it is asked to change.
  CTTPtr<CSlnDoAssocSync> stubborn(CreateObjectByClassKey(CStubbornJob::ClassKey()));
  stubborn->m_sGivenName = NewStringObject("Stubborn");
  runner->GetProfileDoc()->AddTail(DaValue(CSPtr(stubborn.Peek())));
  // The window was built before the job was added, and only a new one has nodes for it.
  Close();
  ASSERT_TRUE(Open());
  Rename("Stubborn", "Renamed");
  Rename("Beta", "Gamma");
  // Drops earlier boxes, so that the single one counted below comes from Apply.
  errorBox.shown.clear();
  // One stubborn job does not make Apply fail: Beta is still renamed, and the user is told by a
  // box and not by a pending error.
  EXPECT_TRUE(Apply());
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"Alpha", "Gamma", "Stubborn"}));
  // Both places that show the name must return to the old one, the job's own page and the order
  // list.
  EXPECT_EQ(options::CaptionText(*EditedJob("Stubborn")), "Stubborn");
  EXPECT_EQ(options::CaptionText(*window->m_spOrderEdit->GetByValue("Stubborn").Peek()), "Stubborn");
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_NE(errorBox.shown[0].text.find("Renamed"), std::string::npos) << errorBox.shown[0].text;
  EXPECT_FALSE(context.HasError());
}

TEST_F(OptionApplyTest, AFailedSettingsWriteOnAFullDiskLeavesTheFileTheSettingsAndTheWindow) {
  // The settings' folder on a small disk, the file there, the rest filled.
  const std::string config = home / "small-config";
  fs::create_directories(config + "/quelvar");
  // The disk takes the place of the folder that holds the settings file.
  SmallDisk disk(config + "/quelvar/_QUELVAR");
  if (!disk.mounted) GTEST_SKIP() << "no small file system can be mounted here";
  ScopedEnvironment redirected("XDG_CONFIG_HOME", config);
  // Saved while there is still room, so that there is an old file which the failed write could
  // damage.
  ASSERT_TRUE(SaveAppSettingsFile(*appSettings.Peek(), SettingsFile()));
  // Makes sure that the redirected path really leads to the small disk; otherwise the write would
  // succeed elsewhere.
  ASSERT_TRUE(SettingsFile().starts_with(disk.path)) << SettingsFile();
  const std::string before = ReadFile(SettingsFile());
  {
    std::ofstream filler(disk.path + "/filler", std::ios::binary);
    const std::string block(1024, 'x');
    // Writes blocks of 1024 bytes until one fails. Without the flush the data would wait in the
    // stream's buffer, and the full disk would be noticed late.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  ASSERT_EQ(SetValue(ItemsPerPage(), DaValue(40)), "40");
  ScopedErrorContext failed;
  EXPECT_FALSE(Apply());
  EXPECT_TRUE(failed.HasError());
  // The old content must survive to the last byte, so the new text may not be written over it
  // before it is known to fit.
  EXPECT_EQ(ReadFile(SettingsFile()), before);
  // The settings in use keep 15: they may change only once the file is written.
  EXPECT_EQ(appSettings->ItemsPerPage->IntValue(), 15);
  EXPECT_TRUE(window->Frame());
  EXPECT_EQ(ItemsPerPage()->ValueText(), "40") << "the edits stay in the window";
  // No half-written file under another name either.
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(disk.path))
    names.push_back(entry.path().filename().string());
  // A directory is read in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{kAppSettingsFileName, "filler"}));
}

TEST_F(OptionApplyTest, OkClosesTheWindowOnlyWhenApplied) {
  // An empty name is refused by Apply, which gives OK a reason to keep the window open.
  Rename("Alpha", "");
  {
    ScopedErrorContext refused;
    InvokeNoParams(window.Peek(), M_OptionsWndOk);
    EXPECT_TRUE(refused.HasError());
  }
  // A close may be posted and not done at once, so the loop runs before the frame is checked;
  // otherwise a late close would go unseen.
  RunPostedCalls();
  EXPECT_TRUE(window->Frame());
  // Back to the job's own name, which leaves Apply nothing to refuse.
  Rename("Alpha", "Alpha");
  InvokeNoParams(window.Peek(), M_OptionsWndOk);
  RunPostedCalls();
  EXPECT_FALSE(window->Frame());
  EXPECT_FALSE(LookupGlobalObject(C_COptionHandle).IsObject());
}

TEST_F(OptionApplyTest, AWindowThatClosesWhileItsTreesAreBuiltAgainEndsWithoutHarm) {
  // A page call of the build runs the loop, and the window's close with it.
  const CTTPtr<COptionHandle> closing = window;
  // Runs inside the next call to the page, which the rebuild started below will make.
  host.duringNextCall = [this] { Close(); };
  // Called through the extra pointer, which keeps the object alive while the window is closed in
  // the middle of its own method.
  InvokeNoParams(closing.Peek(), M_OnSyncProfileChanged);
  RunPostedCalls();
  EXPECT_FALSE(closing->Frame());
  EXPECT_FALSE(LookupGlobalObject(C_COptionHandle).IsObject());
  // Closed, it hears the profile's changes no more.
  const size_t calls = host.calls.size();
  // With the window still registered as a listener, this event would start a rebuild and so add
  // calls to the page.
  runner->FireEventByKey(M_OnSyncProfileChanged);
  EXPECT_EQ(host.calls.size(), calls);
}

TEST_F(OptionApplyTest, DefaultsAnsweredNoChangeNothingYesRestoresThePage) {
  // The page that is handed to the Defaults command as PR_Def below.
  COptionNode* page = EditedAppOption("Presentation_form");
  SetValue(ItemsPerPage(), DaValue(40));
  // Set before the command runs, which asks with a Yes/No box.
  errorBox.answers = {BoxAnswer::No};
  DaValueList in{PR_Def, DaValue::Weak(page), M_OptionsWndDefault}, out;
  Invoke(window.Peek(), in, out);
  ASSERT_EQ(errorBox.shown.size(), 1u);
  EXPECT_EQ(errorBox.shown[0].buttons, BoxButtons::YesNo);
  EXPECT_EQ(ItemsPerPage()->ValueText(), "40");
  errorBox.answers = {BoxAnswer::Yes};
  // The same request again; only the answer differs, so the restored value is due to the Yes.
  Invoke(window.Peek(), in, out);
  EXPECT_EQ(ItemsPerPage()->ValueText(), "15");
  EXPECT_EQ(appSettings->ItemsPerPage->IntValue(), 15) << "only the window's copy";
}

}  // namespace
}  // namespace qv::test
