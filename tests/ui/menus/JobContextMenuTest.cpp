// The context menu of a real job of three local folders in a scratch home:
// its whole outline, the direction it checks and sets, its folders added and
// removed through it, and the versioning entries each policy value gives,
// greyed until a run has kept versions in their folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/solution/WindowOpener.h"
#include "framework/values/KeyConversions.h"
#include "settings/model/AdminSettings.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/MenuOutline.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/FolderItems.h"
#include "ui/menus/JobContextMenu.h"
#include "ui/menus/MenuAppend.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Each look at the menu goes through Menu(), which builds the tree afresh from the job in run, so
// a choice made through one menu shows in the marks and outlines of the next. Tests reach an entry
// by its path of captions, then read it or execute it, and compare the job, its folders or the
// collected errors afterwards.
class JobContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override { run.IgnoreWarnings(); }

  CTTPtr<CMenuItemPopup> Menu() {
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. After
    // a failed build the caller still gets the root, with whatever entries were made.
    EXPECT_TRUE(menus::CreateJobContextMenu(run.job.Peek(), *root.Peek()));
    return root;
  }
  std::string Name(size_t folder) const { return run.Folder(folder); }
  // Chooses the entry at the path of captions in a menu built now.
  void Choose(const Lines& path) {
    // root has to stay in scope until the entry has run: entry is a plain pointer into the tree
    // that root holds.
    CTTPtr<CMenuItemPopup> root = Menu();
    CMenuItemDescrBase* entry = MenuEntryAt(*root.Peek(), path);
    // A missing entry ends Choose alone, and the calling test runs on, so callers also check what
    // the choice was meant to change.
    ASSERT_TRUE(entry) << path.back();
    entry->ExecuteWhenAllowed();
  }
  // The versioning sub-menu's outline; empty without one.
  Lines Versioning() {
    CTTPtr<CMenuItemPopup> root = Menu();
    CMenuItemDescrBase* versions = MenuEntryAt(*root.Peek(), {"&Versions"});
    if (!versions) return {};
    // The sub-items are put into a bare popup so that the outline starts at their own level,
    // without the "&Versions" caption and its indent.
    CTTPtr<CMenuItemPopup> only = menus::NewItem<CMenuItemPopup>();
    only->m_Items = *versions->GetSubItems();
    return MenuOutline(*only.Peek());
  }
  CAssociationSettings& Settings() { return *run.job->m_Settings.Peek(); }

  ScopedShippedTexts texts;
  FolderRun run{{"a", "b", "c"}};
  // Nothing is installed under the administrator settings' key while a test runs, so settings left
  // there by another test cannot shape the menu.
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
  ScopedErrorContext errors;
};

TEST_F(JobContextMenuTest, TheMenuOfAnIdleJobInFull) {
  CTTPtr<CMenuItemPopup> root = Menu();
  EXPECT_EQ(root->Caption(), "&Job");
  // One line per entry in drawing order, two more spaces for each level down and " >" after a
  // caption that has a sub-menu. The folder captions come from Name(), as their paths lie in the
  // scratch home.
  const Lines expected = {
      "&Analyze",
      "&Synchronize",
      "S&top (grey)",
      "----",
      "&Direction >",
      "  " + Name(0),
      "  " + Name(1),
      "  " + Name(2),
      "  None: changes go both ways [x]",
      "&Versions >",
      "  Deleted files: in each folder >",
      "    " + Name(0) + " (grey)",
      "    " + Name(1) + " (grey)",
      "    " + Name(2) + " (grey)",
      "  Replaced files: in each folder >",
      "    " + Name(0) + " (grey)",
      "    " + Name(1) + " (grey)",
      "    " + Name(2) + " (grey)",
      "Propagate deletions [x]",
      "Propagate modifications [x]",
      "----",
      "&Folders >",
      "  &Add a folder",
      "  &Remove a folder >",
      "    " + Name(0),
      "    " + Name(1),
      "    " + Name(2),
      "Re&name job",
      "&Options…",
      "----",
      "&New job",
      "&Remove job (grey)",  // the profile's only job
      "&Copy job",
  };
  EXPECT_EQ(MenuOutline(*root.Peek()), expected);
  EXPECT_FALSE(errors.HasError());
}

TEST_F(JobContextMenuTest, TheDirectionIsCheckedAndChosenThroughTheMenu) {
  // Gives the check marks in menu order: the three folders, then the entry for no direction. {0,
  // 0, 0, 1} is therefore "both ways" and {0, 1, 0, 0} the second folder. A new menu per call
  // makes the marks those of the job at that moment.
  const auto checks = [&] {
    std::vector<int> marks;
    CTTPtr<CMenuItemPopup> root = Menu();
    for (const auto& entry : *MenuEntryAt(*root.Peek(), {"&Direction"})->GetSubItems())
      marks.push_back(entry->m_nCheckedMenuItem);
    return marks;
  };
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0, 1}));
  Choose({"&Direction", Name(1)});
  EXPECT_EQ(checks(), (std::vector<int>{0, 1, 0, 0}));
  Choose({"&Direction", "None: changes go both ways"});
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0, 1}));
  EXPECT_FALSE(errors.HasError());
}

TEST_F(JobContextMenuTest, ChoosingAFolderAndSynchronisingMakesTheOthersEqualToIt) {
  Put(run.Folder(0), {{"shared.txt", "first"}, {"b.txt", "b"}}, -1800);
  // No direction is chosen yet, so this run goes both ways and gives the three folders a common
  // state; what is put afterwards then counts as a change.
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  // The newest copy would win both ways; the chosen folder's older one wins here.
  Put(run.Folder(0), {{"shared.txt", "newest, in a"}});
  Put(run.Folder(1), {{"shared.txt", "older, in b"}}, -600);
  Put(run.Folder(2), {{"b.txt", "changed in c"}}, -600);
  Put(run.Folder(1), {{"b.txt", "changed in b"}}, -1200);
  // Taken before the run, so the loop below also notices if the chosen folder itself was changed.
  const FolderContents leader = ContentsOf(run.Folder(1));
  Choose({"&Direction", Name(1)});
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  for (size_t folder = 0; folder < 3; ++folder)
    EXPECT_EQ(ContentsOf(run.Folder(folder)), leader) << Name(folder);

  // The replaced and the deleted files were kept in their folders.
  CTTPtr<CMenuItemPopup> root = Menu();
  // The second folder led the run and had none of its files replaced, so it alone stays greyed,
  // under both policies.
  const Lines expected = {"  " + Name(0), "  " + Name(1) + " (grey)", "  " + Name(2)};
  for (const char* policy : {"Deleted files: in each folder", "Replaced files: in each folder"}) {
    SCOPED_TRACE(policy);
    CMenuItemDescrBase* versions = MenuEntryAt(*root.Peek(), {"&Versions", policy});
    ASSERT_TRUE(versions);
    CTTPtr<CMenuItemPopup> only = menus::NewItem<CMenuItemPopup>();
    only->m_Items = *versions->GetSubItems();
    Lines lines = MenuOutline(*only.Peek());
    // The outline starts at the left margin; the two spaces bring it to the indent used in the
    // expected lines.
    for (std::string& line : lines) line = "  " + line;
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(JobContextMenuTest, FoldersAreAddedAndRemovedButTwoAlwaysStay) {
  const auto folderCount = [&] { return run.job->GetSuperTreeCount(); };
  Choose({"&Folders", "&Add a folder"});
  ASSERT_EQ(folderCount(), 4);
  Choose({"&Folders", "&Remove a folder", Name(0)});
  Choose({"&Folders", "&Remove a folder", Name(2)});
  ASSERT_EQ(folderCount(), 2);

  CTTPtr<CMenuItemPopup> root = Menu();
  CMenuItemDescrBase* remove = MenuEntryAt(*root.Peek(), {"&Folders", "&Remove a folder"});
  ASSERT_TRUE(remove);
  ASSERT_EQ(remove->GetSubItems()->size(), 2u);
  // Being greyed is not enough: each entry is executed as well, and the count of two afterwards
  // shows that neither removed its folder.
  for (const auto& entry : *remove->GetSubItems()) {
    EXPECT_EQ(entry->IsEnabled(), 0) << entry->Caption();
    entry->ExecuteWhenAllowed();
  }
  EXPECT_EQ(folderCount(), 2);
  // Three entries for two folders: the last one is the choice of no direction.
  EXPECT_EQ(MenuEntryAt(*root.Peek(), {"&Direction"})->GetSubItems()->size(), 3u);
  EXPECT_FALSE(errors.HasError());
}

TEST_F(JobContextMenuTest, EachPolicyValueGivesItsEntry) {
  const std::string mine = run.Folder(0) + "/mine";
  Settings().delete_to_user_location_folder->SetValue(mine);
  Settings().change_to_user_location_folder->SetValue(mine);
  const std::string jobFolder = mine + "/" + IDToHexText(run.job->JobID());
  // The rows show how the values map: 0 gives "not kept", 1 the trash, 3 the user's folder, while
  // 4 and -1 give no entry at all. In the row {3, 1} the deleted files' entry drops out only
  // because of the node type, and the replaced files' entry stays.
  const struct {
    int32_t deleted;
    int32_t replaced;
    int32_t folderNodeType;  // the deleted files' user folder option
    Lines entries;
  } cases[] = {
      {1, 0, kNodeTypeChoiceEdit,
       {"Deleted files: in the trash", "Replaced files: not kept (grey)"}},
      {3, 3, kNodeTypeEdit,
       {"Deleted files: in my folder (grey)", "Replaced files: in my folder (grey)"}},
      // An option that cannot hold a folder gives no entry.
      {3, 1, kNodeTypeButton, {"Replaced files: in the trash"}},
      {4, -1, kNodeTypeChoiceEdit, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.deleted << "/" << c.replaced);
    Settings().DeletePolicy->SetIntValue(c.deleted);
    Settings().ChangePolicy->SetIntValue(c.replaced);
    Settings().delete_to_user_location_folder->m_nNodeType = c.folderNodeType;
    EXPECT_EQ(Versioning(), c.entries);
  }
  EXPECT_FALSE(errors.HasError());

  // The user folder entry opens the job's own folder below it, once it exists.
  Settings().DeletePolicy->SetIntValue(3);
  // Set again so that the part below does not rest on what the last row of the table left behind.
  Settings().delete_to_user_location_folder->m_nNodeType = kNodeTypeChoiceEdit;
  // In the loop this entry was grey, as the folder did not exist. It has to be there before Menu()
  // is called for the entry to come out enabled.
  std::filesystem::create_directories(jobFolder);
  CTTPtr<CMenuItemPopup> root = Menu();
  auto* open = dynamic_cast<CMenuItemOpenFolder*>(
      MenuEntryAt(*root.Peek(), {"&Versions", "Deleted files: in my folder"}));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->m_sFolderPath, jobFolder);
  EXPECT_EQ(open->IsEnabled(), 1);
}

// Every entry but "New job", depth first.
void ChooseEveryEntry(const MenuItemList& items) {
  for (const auto& entry : items) {
    if (const MenuItemList* below = entry->GetSubItems()) {
      // A caption with a sub-menu is never executed itself, not even when its list is empty, as
      // the folder removal's is for a job without folders.
      ChooseEveryEntry(*below);
    } else if (entry->Caption() != "&New job") {
      entry->ExecuteWhenAllowed();
    }
  }
}

TEST_F(JobContextMenuTest, TheEntriesOfAJobThatWentDoNothing) {
  CTTPtr<CSlnDoAssocSync> gone = MakeNewObject<CSlnDoAssocSync>();
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(menus::CreateJobContextMenu(gone.Peek(), *root.Peek()));
  CMenuItemDescrBase* direction = MenuEntryAt(*root.Peek(), {"&Direction"});
  ASSERT_TRUE(direction);
  // With no folders the entry for no direction stands alone, and it is the checked one.
  ASSERT_EQ(direction->GetSubItems()->size(), 1u) << "a job without folders";
  EXPECT_EQ(direction->GetSubItems()->front()->m_nCheckedMenuItem, 1);
  CMenuItemDescrBase* remove = MenuEntryAt(*root.Peek(), {"&Folders", "&Remove a folder"});
  ASSERT_TRUE(remove);
  EXPECT_TRUE(remove->GetSubItems()->empty());

  // The menu in root outlives the job: its entries are now bound to an object that can no longer
  // be reached.
  gone->UnregisterObjectID();
  gone.Release();
  // Bait for a run of the wrong job: if an entry fell back on the job in run, a.txt would be
  // copied from the left folder to the right one, which is checked to be empty below.
  Put(run.L(), {{"a.txt", "a"}});
  ChooseEveryEntry(root->m_Items);
  EXPECT_EQ(run.job->GetSuperTreeCount(), 3);
  EXPECT_EQ(ContentsOf(run.R()), FolderContents{}) << "no other job ran instead";
  EXPECT_FALSE(LookupGlobalObject(C_COptionHandle).IsObject()) << "no options window";
  // Copying a job that went is reported, as an internal failure, and no more.
  const std::vector<std::string> reported = errors.ErrorTexts();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_TRUE(reported.front().starts_with("General Error: ")) << reported.front();
  EXPECT_TRUE(reported.front().ends_with(":CMenuItemCloneAssociation::ExecuteImpl"))
      << reported.front();
}

}  // namespace
}  // namespace qv::test
