// The context menu of an item over a real analysis of two local folders:
// the include and exclude entries each item is offered, the selection and
// sort sub-menus with their checks, an item gone in a re-analysis; and the
// menu of an error message's handling rule over a profile in a scratch home.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/StdError.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/OrderGenerators.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "settings/options/FileMaskNode.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/MenuOutline.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/IncludeExcludeItems.h"
#include "ui/menus/ItemContextMenu.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MenuBuilder.h"
#include "ui/menus/MenuKeys.h"
#include "ui/menus/MessageCollectionItems.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Each test starts with a finished analysis that is still open, which keeps the items available
// and selectable, and with a message view over the job. A fatal failure in SetUp keeps the test
// body from running.
class ItemContextMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run.IgnoreWarnings();
    Put(run.L(), {{"a.txt", "a"}, {"README", "r"}, {"sub", kFolderEntry}, {"sub/b.txt", "b"}});
    ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
    view = CTTPtr<CUserMessagesOrderMap>(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    CTTPtr<CUSISOrderGenerator> generator(CreateObjectByClassKey(CUSISOrderGenerator::ClassKey()));
    // The generator needs its collection flag and its job before FillFromMap draws the messages
    // from it.
    generator->m_nCollectionFlag = kCollectionAll;
    generator->SetJob(DaValue::Weak(run.job.Peek()));
    view->FillFromMap(CSPtr(generator.Peek()));
    // Ties the filled view to the job's own message map, the one the generator's job owns.
    view->AttachToMap(CSPtr(run.job->m_UserMessagesPtr.Peek()));
  }

  // Builds a new menu on each call, so check marks and grey states are those of the moment. The
  // result is compared with built without stopping the test. The caller must hold the returned
  // popup for as long as it uses entries found in it.
  CTTPtr<CMenuItemPopup> MenuOf(CSlnDoItemSync* item, bool built = true) {
    CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
    EXPECT_EQ(menus::CreateItemContextMenu(item, view.Peek(), *root.Peek()), built);
    return root;
  }
  // The lines of the sub-menu at the path, itself left out.
  Lines SubMenu(CMenuItemPopup& root, const Lines& path) {
    // A path that leads nowhere, or to an entry without a sub-menu, gives the single line
    // "missing", which then shows up in the failed comparison.
    CMenuItemDescrBase* entry = MenuEntryAt(root, path);
    if (!entry || !entry->GetSubItems()) return {"missing"};
    // MenuOutline takes a popup, so the sub-items are put into a fresh one. That makes them the
    // top level, and their lines come out without indentation.
    CTTPtr<CMenuItemPopup> only = menus::NewItem<CMenuItemPopup>();
    only->m_Items = *entry->GetSubItems();
    return MenuOutline(*only.Peek());
  }
  // The folders' names are known only at run time, so the expected lines are put together from
  // this. An index out of range throws.
  std::string Location(size_t folder) {
    std::string name;
    GetStringObjectText(DaValue(run.superTrees.at(folder)->GetViewName()), name);
    return name;
  }
  // The id by which a sort criterion names its folder; it is taken from the folder object, not
  // from its name.
  CID LocationKey(size_t folder) { return ObjectIdOf(DaValue::Weak(run.superTrees.at(folder).Peek())); }
  // Works on items directly in the root folder. The assertion leaves this helper alone, so the
  // calling test goes on after a failure.
  void Select(const std::string& name) {
    auto* message = dynamic_cast<CUserMessage*>(run.Item(name)->m_SyncItemMessagePtr.Get());
    ASSERT_TRUE(message) << name;
    message->SetSelectedState(true, false);
  }

  ScopedShippedTexts texts;
  // Must stand before installedAppSettings, which takes its pointer. In the reverse order of
  // destruction the installation is undone first and the settings go after it.
  CTTPtr<CAppSettings> appSettings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  ScopedAppSettings installedAppSettings{appSettings.Peek()};
  FolderRun run;
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
  // Declared after run, so the view goes before the job whose message map it is attached to.
  CTTPtr<CUserMessagesOrderMap> view;
  ScopedErrorContext errors;
};

// The extension entry needs a file with an extension, and the parent entry needs a folder below
// the root, so b.txt in "sub" gets all three while README gets one.
TEST_F(ItemContextMenuTest, EachItemIsOfferedTheIncludeAndExcludeEntriesItsPlaceAllows) {
  using Current = CMenuItemIncludeExcludeSyncCurrentItem;
  using ByExtension = CMenuItemIncludeExcludeSyncItemByExt;
  using Parent = CMenuItemIncludeExcludeSyncParentItem;
  const struct {
    const char* folder;  // null: the root folder
    const char* name;
    std::vector<CID> entries;
  } cases[] = {
      {nullptr, "a.txt", {Current::ClassKey(), ByExtension::ClassKey()}},
      {nullptr, "README", {Current::ClassKey()}},
      {nullptr, "sub", {Current::ClassKey()}},
      {"sub", "b.txt", {Current::ClassKey(), ByExtension::ClassKey(), Parent::ClassKey()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSlnDoItemSync* item = run.Item(c.name, c.folder ? run.Item(c.folder) : nullptr);
    ASSERT_TRUE(item);
    CTTPtr<CMenuItemPopup> root = MenuOf(item);
    std::vector<CID> entries;
    // The include and exclude entries form the first block of the menu, so reading stops at the
    // first separator. Comparing the class keys as a vector checks their order as well.
    for (const auto& entry : root->m_Items) {
      if (entry->IsSeparator()) break;
      entries.push_back(entry->GetClassKey());
    }
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(root->m_Items.back()->Caption(), "&Help topics");
  }
  // The root folder itself cannot be left out of its own job.
  MenuOf(run.RootItem(), false);
  EXPECT_FALSE(errors.HasError());
}

TEST_F(ItemContextMenuTest, WithNothingSelectedTheWinnerSubMenuIsGreyAndEmpty) {
  // b.txt is taken because it has both an extension and a parent folder, so the outline shows the
  // first block at its fullest.
  CTTPtr<CMenuItemPopup> root = MenuOf(run.Item("b.txt", run.Item("sub")));
  // In the outline two spaces stand for one level, [x] for a check mark and (grey) for a disabled
  // entry. The winner sub-menu has no indented lines below it: with nothing selected it is empty
  // as well as grey.
  const Lines expected = {
      "Exclude the file b.txt",
      "Exclude all files *.txt",
      "Exclude the folder \"sub\"",
      "----",
      "Select all",
      "Deselect all (grey)",
      "Invert the selection (grey)",
      "For the selected items > (grey)",
      "----",
      "&Sort >",
      "  As they came [x]",
      "  ----",
      "  Action, Ascending",
      "  Action, Descending",
      "  ----",
      "  Name, Ascending",
      "  Name, Descending",
      "  ----",
      "  Modification time, Ascending",
      "  Modification time, Descending",
      "  ----",
      "  Size, Ascending",
      "  Size, Descending",
      "  ----",
      "  &Times and sizes of >",
      "    " + Location(0) + " [x]",
      "    " + Location(1),
      "Find",
      "----",
      "&Help topics",
  };
  EXPECT_EQ(MenuOutline(*root.Peek()), expected);
  EXPECT_FALSE(errors.HasError());
}

// Follows the sub-menu through three states: choices for a selected item, the mark after a choice
// was made, and grey again once the run has stopped.
TEST_F(ItemContextMenuTest, TheWinnerSubMenuOffersEachFolderWhileItemsAreSelected) {
  Select("a.txt");
  CTTPtr<CMenuItemPopup> root = MenuOf(run.Item("a.txt"));
  const Lines expected = {"Do not synchronize", "Remove everywhere", "----",
                          "Take from " + Location(0), "Take from " + Location(1)};
  EXPECT_EQ(SubMenu(*root.Peek(), {"For the selected items"}), expected);
  // The entry belongs to root, which is still held here. The menu built before the command is not
  // looked at again; the next line asks a new one.
  MenuEntryAt(*root.Peek(), {"For the selected items", "Do not synchronize"})->ExecuteWhenAllowed();
  // The temporary menu lives to the end of the whole statement, long enough for its lines to be
  // read.
  EXPECT_EQ(SubMenu(*MenuOf(run.Item("a.txt")).Peek(), {"For the selected items"}).front(),
            "Do not synchronize [x]")
      << "the winner the selected items share";

  // Out of a run the job's items are not selectable: the sub-menu the Edit
  // popup shares stays grey.
  run.Stop();
  // Built by the call that makes the selection entries alone, so the outline has four lines and no
  // include, sort or help entries.
  CTTPtr<CMenuItemPopup> edit = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(menus::CreateSelectionItemsMenu(run.job.Peek(), view.Peek(), *edit.Peek()));
  EXPECT_EQ(MenuOutline(*edit.Peek()),
            (Lines{"Select all (grey)", "Deselect all (grey)", "Invert the selection (grey)",
                   "For the selected items > (grey)"}));
  EXPECT_FALSE(errors.HasError());
}

// checkedOrder counts the orders without separators and without the folder sub-menu: 0 is "As they
// came", 4 is "Name, Descending" and 7 is "Size, Ascending". A criterion that names no folder
// leaves the check on the first one.
TEST_F(ItemContextMenuTest, TheSortSubMenuChecksTheOrderAndTheFolderInForce) {
  const struct {
    const char* criterion;  // null: the order the messages came in
    int tree;               // the folder the criterion names; -1 none
    int checkedOrder;
    std::string checkedFolder;
  } cases[] = {
      {nullptr, -1, 0, Location(0)},
      {"CDescendingSortItemByName", 1, 4, Location(1)},
      {"CDescendingSortItemByName", -1, 4, Location(0)},
      {"CAscendingSortItemBySize", 1, 7, Location(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criterion ? c.criterion : "default");
    // NullCID stands for "none" in both places: no criterion gives the order of arrival, and no
    // folder leaves the choice of folder open.
    ASSERT_TRUE(view->CreateSortingCriterionByID(c.criterion ? CID(c.criterion) : NullCID,
                                                 c.tree < 0 ? NullCID : LocationKey(c.tree)));
    CTTPtr<CMenuItemPopup> root = MenuOf(run.Item("a.txt"));
    std::vector<int> checks;
    std::string folder;
    for (const auto& entry : *MenuEntryAt(*root.Peek(), {"&Sort"})->GetSubItems()) {
      if (entry->IsSeparator()) continue;
      if (const MenuItemList* folders = entry->GetSubItems()) {
        // The captions of all checked folders are joined, so two checks at once give a text that
        // matches neither name.
        for (const auto& location : *folders)
          if (location->m_nCheckedMenuItem) folder += location->Caption();
        continue;
      }
      checks.push_back(entry->m_nCheckedMenuItem);
    }
    // Nine orders: the order of arrival, and ascending and descending for action, name,
    // modification time and size. Exactly one may be checked.
    std::vector<int> expected(9, 0);
    expected[c.checkedOrder] = 1;
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(folder, c.checkedFolder);
  }
}

TEST_F(ItemContextMenuTest, TheEntriesOfAnItemGoneInAReanalysisDoNothing) {
  // This menu is held across the re-analysis, so its entries still refer to the first analysis
  // when they are used.
  CTTPtr<CMenuItemPopup> root = MenuOf(run.Item("a.txt"));
  run.Stop();
  // The file is deleted between the two runs, so the second analysis has no item for it; the
  // assertion below makes sure of that before the old entries are tried.
  ASSERT_TRUE(std::filesystem::remove(run.L("a.txt")));
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  ASSERT_FALSE(run.Item("a.txt"));
  COptionNode& exclude = *run.job->m_Settings->ExclusionFilter.Peek();
  // Taken after the re-analysis, so the comparison at the end covers just what the entries do.
  const size_t filters = exclude.ChildNodes().size();
  for (const Lines& path : {Lines{"Exclude the file /a.txt"}, Lines{"Exclude files of type *.txt"},
                            Lines{"&Sort", "Name, Descending"}})
    if (CMenuItemDescrBase* entry = MenuEntryAt(*root.Peek(), path)) entry->ExecuteWhenAllowed();
  EXPECT_EQ(exclude.ChildNodes().size(), filters);
  // The left folder must hold what is left after the deletion: no command may bring a.txt back or
  // touch the others.
  EXPECT_EQ(ContentsOf(run.L()), (FolderContents{{"README", "r"}, {"sub", kFolderEntry},
                                                 {"sub/b.txt", "b"}}));
}

// The handling rule of an error message over the job of a profile in a
// scratch home, whose file a new runner reads back.
class ImportantMessageMenuTest : public ProfileTest {
 protected:
  void SetUp() override { Start(); }

  // Builds a message by hand, without a run. A null group or warning leaves that attribute off the
  // error altogether, which is how the tests make messages with one, both or neither. A null job
  // gives a message that belongs to none.
  CTTPtr<CUserMessage> MessageOf(CSlnDoAssocSync* job, const DaValue& group,
                                 const DaValue& warning) {
    CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
    message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job));
    message->m_StdErrorPtr = CTTPtr<CStdError>(CreateObjectByClassKey(CStdError::ClassKey()));
    if (group.IsNotNull()) message->m_StdErrorPtr->LSet(EATTR_SYNC_ITEM_GROUP_ERROR_ID, group);
    if (warning.IsNotNull()) message->m_StdErrorPtr->LSet(EATTR_SYNC_ITEM_WARNING_ID, warning);
    return message;
  }
  // Goes through the general builder with the menu's key and the message as its object, so the
  // choice between error rule and warning rule is tested along with the entries. False means that
  // the message gets no menu.
  bool Build(CUserMessage* message, CMenuItemPopup& root) {
    CCreateMenuItemByObject builder;
    return builder.CreateMenuByKey(CWPtr(), MENU_IMPORTANT_MESSAGE, message, nullptr, root);
  }

  ScopedShippedTexts texts;
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
};

// The message carries both a group and a warning, and its entries must all be of the error class.
// Then a choice not in force is executed and looked for in the profile that a new runner loads.
TEST_F(ImportantMessageMenuTest, TheErrorRuleWinsAndAnotherChoiceIsSavedInTheProfile) {
  constexpr int32_t kGroup = 3;
  CSlnDoAssocSync* job = JobAt(0);
  ASSERT_TRUE(job);
  const CTTPtr<CUserMessage> message =
      MessageOf(job, DaValue(int64_t{kGroup}), DaValue(int64_t{1}));
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(Build(message.Peek(), *root.Peek()));
  // The rule is fetched from the job separately, to have something to compare the menu with.
  const COptionNodePtr rule = GetManagementError(job, kGroup);
  ASSERT_TRUE(rule.Peek());
  const std::vector<COptionNodePtr> choices = rule->ChildNodes();
  ASSERT_EQ(root->m_Items.size(), choices.size());
  // With fewer than two choices there might be none to switch to.
  ASSERT_GE(choices.size(), 2u);
  CMenuItemDescrBase* other = nullptr;
  std::string otherValue;
  // Entry i belongs to choice i, since the menu keeps the order of the choices. The loop checks
  // the marks and remembers the first choice that is not in force.
  for (size_t i = 0; i < choices.size(); ++i) {
    CMenuItemDescrBase& entry = *root->m_Items[i].Peek();
    EXPECT_EQ(entry.GetClassKey(), CMenuItemErrorImportantItem::ClassKey());
    const bool current = choices[i]->ValueText() == rule->ValueText();
    EXPECT_EQ(entry.m_nCheckedMenuItem, current ? 1 : 0) << entry.Caption();
    if (!current && !other) {
      other = &entry;
      // Kept as a copy of the text, because the comparison takes place after the profile has been
      // closed and opened again.
      otherValue = choices[i]->ValueText();
    }
  }
  ASSERT_TRUE(other);
  other->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());

  Stop();
  // From here the job has to be looked up anew with JobAt, since the earlier pointers belong to
  // the runner that was stopped.
  Start();
  // Starts at -1 so that a value that was not filled in cannot pass for a choice by chance.
  int64_t saved = -1;
  ASSERT_TRUE(RuleNodeValue(GetManagementError(JobAt(0), kGroup), saved));
  EXPECT_EQ(std::to_string(saved), otherValue) << "read back from the saved profile";
}

TEST_F(ImportantMessageMenuTest, AWarningMessageGetsItsRuleAndAnyOtherMessageNone) {
  CSlnDoAssocSync* job = JobAt(0);
  ASSERT_TRUE(job);
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  // Warning 2 without a group: with no error rule to take precedence, the entries come from the
  // warning's rule.
  ASSERT_TRUE(Build(MessageOf(job, DaValue(), DaValue(int64_t{2})).Peek(), *root.Peek()));
  ASSERT_FALSE(root->m_Items.empty());
  for (const auto& entry : root->m_Items)
    EXPECT_EQ(entry->GetClassKey(), CMenuItemWarnignImportantItem::ClassKey());

  // Each row lacks one thing. The text "2" is refused although the number 2 was accepted above, so
  // the type of the attribute counts; and group 3, which has a rule in the first test, gives
  // nothing without a job.
  const struct {
    const char* what;
    CTTPtr<CUserMessage> message;
  } none[] = {
      {"no attribute", MessageOf(job, DaValue(), DaValue())},
      {"a warning that is no number",
       MessageOf(job, DaValue(), DaValue(NewStringObject("2")))},
      {"no job", MessageOf(nullptr, DaValue(int64_t{3}), DaValue())},
  };
  for (const auto& c : none) {
    SCOPED_TRACE(c.what);
    CTTPtr<CMenuItemPopup> empty = menus::NewItem<CMenuItemPopup>();
    EXPECT_FALSE(Build(c.message.Peek(), *empty.Peek()));
    EXPECT_TRUE(empty->m_Items.empty());
  }
  // A message without a rule is an ordinary case, so refusing it must not report an error.
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
