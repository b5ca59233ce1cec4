// The selection, winner and propagation entries over a real job of two local
// folders and a view of its analysis results, as the profile window makes one.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/decisions/DecisionKeys.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessage.h"
#include "settings/model/AdminSettings.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/CollectionItems.h"
#include "ui/menus/MenuAppend.h"

namespace qv::test {
namespace {

// Each test puts files into the two folders and analyses them before NewView, because the views
// are made from the job's messages. Select then marks items by name, and SelectionStates or
// WinnerEntry builds new menu entries over the view. An entry is built again after a change to see
// the new state.
class CollectionItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { run.IgnoreWarnings(); }

  // A view of the job's messages of one collection.
  CTTPtr<CUserMessagesOrderMap> NewView(int32_t flag, const DaValue& itemState = DaValue()) {
    // The generator decides what the view gets, so the item state, the collection flag and the job
    // are set on it before the fill. The view is attached to the job's own message map only after
    // that.
    CTTPtr<CUserMessagesOrderMap> view(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    CTTPtr<CUSISOrderGenerator> generator(CreateObjectByClassKey(CUSISOrderGenerator::ClassKey()));
    generator->m_DaUSIS = itemState;
    generator->m_nCollectionFlag = flag;
    generator->SetJob(DaValue::Weak(run.job.Peek()));
    view->FillFromMap(CSPtr(generator.Peek()));
    view->AttachToMap(CSPtr(run.job->m_UserMessagesPtr.Peek()));
    return view;
  }

  // The mark is set on the item's message, not through a view. A failed ASSERT here leaves only
  // this helper, so the calling test goes on without the selection.
  void Select(const std::string& name) {
    CSlnDoItemSync* item = run.Item(name);
    ASSERT_TRUE(item) << name;
    auto* message = dynamic_cast<CUserMessage*>(item->m_SyncItemMessagePtr.Get());
    ASSERT_TRUE(message) << name;
    message->SetSelectedState(true, false);
  }

  // The enabled states of select, deselect and invert over the view.
  std::vector<int> SelectionStates(CUserMessagesOrderMap* view) {
    // A new popup for each call, so the vectors hold exactly the three entries appended here, in
    // the order select, deselect, invert. An entry that is not offered makes them shorter and the
    // comparison fails.
    CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
    const CTTPtr<CSlnDoAssocSync> job(run.job.Peek());
    const CWPtr weakView(view);
    EXPECT_TRUE(
        AppendMenuItemOfClass<CMenuItemSelectItemsInCollection>(*popup.Peek(), job, weakView));
    EXPECT_TRUE(
        AppendMenuItemOfClass<CMenuItemDeselectItemsInCollection>(*popup.Peek(), job, weakView));
    EXPECT_TRUE(AppendMenuItemOfClass<CMenuItemInvertSelectedItemsInCollection>(*popup.Peek(), job,
                                                                                weakView));
    std::vector<int> states;
    for (const auto& entry : popup->m_Items) states.push_back(entry->IsEnabled());
    // Captions hold the last call only, so a test reads them straight after the call they belong
    // to.
    captions.clear();
    for (const auto& entry : popup->m_Items) captions.push_back(entry->Caption());
    return states;
  }

  // Gives an empty pointer when the entry is not offered. The view's selected status is passed in
  // at this moment, so the items must be selected before the call, and a changed selection needs a
  // new entry.
  CTTPtr<CMenuItemChangeWinnerForSelectedItems> WinnerEntry(CUserMessagesOrderMap* view,
                                                            const CID& winner) {
    CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
    if (!AppendMenuItemOfClass<CMenuItemChangeWinnerForSelectedItems>(
            *popup.Peek(), CWPtr(view), view->GetSelectedStatus(), winner))
      return {};
    return CTTPtr<CMenuItemChangeWinnerForSelectedItems>(popup->m_Items.front().Peek());
  }

  // Index 1 is the right folder: choosing its key as the winner brings the right side's text to
  // the left. An index past the folders throws from at().
  CID LocationKey(size_t folder) {
    return CID(CThreadGlobals::Instance().FuncToID(run.superTrees.at(folder).Peek()));
  }

  ScopedShippedTexts texts;
  FolderRun run;
  std::vector<std::string> captions;
  // Declared after run, so it is destroyed before it.
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
  ScopedErrorContext errors;
};

TEST_F(CollectionItemsTest, TheSelectionEntriesFollowTheSelectionOfTheView) {
  Put(run.L(), {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "gamma"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  const CTTPtr<CUserMessagesOrderMap> all = NewView(kCollectionAll);
  ASSERT_EQ(all->GetCount(), 3) << "each file's message; the root has none, having no name to show";
  enum Selection { kNone, kOne, kAll };
  // With one of three files selected there is something left to select and something to deselect,
  // so all three entries are on. With none or all selected, inverting is off, along with the entry
  // that would change nothing.
  const struct {
    Selection selection;
    std::vector<int> states;  // select, deselect, invert
  } cases[] = {{kNone, {1, 0, 0}}, {kOne, {1, 1, 1}}, {kAll, {0, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selection);
    // The selection stays on the messages from one case to the next, so each case starts by
    // clearing it.
    all->DeselectAllItems();
    if (c.selection == kOne) Select("a.txt");
    if (c.selection == kAll) all->SelectAllItems();
    EXPECT_EQ(SelectionStates(all.Peek()), c.states);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Select all", "Deselect all", "Invert the selection"}));
  }

  // No file was deleted, so this view has no items. The entry is still appended, with a caption
  // that follows the collection flag.
  const CTTPtr<CUserMessagesOrderMap> deleted =
      NewView(kCollectionDeleted, DaValue(USIS_SyncItemDeleted));
  EXPECT_EQ(SelectionStates(deleted.Peek()), (std::vector<int>{0, 0, 0})) << "an empty view";
  EXPECT_EQ(captions.front(), "Select all deleted items");

  // The last case left everything selected. With only a.txt marked, inverting three items must
  // leave 3 - 1 = 2.
  all->DeselectAllItems();
  Select("a.txt");
  SelectionStates(all.Peek());
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemInvertSelectedItemsInCollection>(
      *popup.Peek(), CTTPtr<CSlnDoAssocSync>(run.job.Peek()), CWPtr(all.Peek())));
  popup->m_Items.front()->ExecuteWhenAllowed();
  EXPECT_EQ(all->SelectedCount(), 2u) << "b.txt and c.txt";

  // A partly selected view gave 1, 1, 1 in the cases above; after the stop the same view must give
  // three zeros.
  run.Stop();
  EXPECT_EQ(SelectionStates(all.Peek()), (std::vector<int>{0, 0, 0})) << "nothing to select";
}

// Of the four files, a.txt and b.txt are set to no synchronisation, c.txt takes the right side,
// and d.txt is never selected, which shows that the entries leave other items alone.
TEST_F(CollectionItemsTest, TheWinnerEntriesDecideForTheSelectedItems) {
  Put(run.L(), {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "left"}, {"d.txt", "delta"}});
  Put(run.R(), {{"c.txt", "right side"}}, -600);
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  const CTTPtr<CUserMessagesOrderMap> all = NewView(kCollectionAll);
  Select("a.txt");
  Select("b.txt");
  const auto noSync = WinnerEntry(all.Peek(), WIN_NO_SYNC);
  ASSERT_TRUE(noSync.Peek());
  EXPECT_EQ(noSync->m_nCheckedMenuItem, 0);
  noSync->ExecuteWhenAllowed();
  // The check mark is read from a newly built entry, which sees the winner that the first one
  // stored.
  EXPECT_EQ(WinnerEntry(all.Peek(), WIN_NO_SYNC)->m_nCheckedMenuItem, 1) << "their shared winner";

  // Without this a.txt and b.txt would still be selected and the right folder would become their
  // winner too.
  all->DeselectAllItems();
  Select("c.txt");
  const auto fromB = WinnerEntry(all.Peek(), LocationKey(1));
  ASSERT_TRUE(fromB.Peek());
  EXPECT_EQ(fromB->IsEnabled(), 1);
  fromB->ExecuteWhenAllowed();
  EXPECT_FALSE(WinnerEntry(all.Peek(), CID("NoSuchLocation!")).Peek()) << "not offered";

  // The folders show the decisions: a.txt and b.txt never reach the right side, d.txt is copied
  // there as usual, and c.txt has the right side's text on both sides.
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  EXPECT_EQ(ContentsOf(run.R()), (FolderContents{{"c.txt", "right side"}, {"d.txt", "delta"}}));
  EXPECT_EQ(ContentsOf(run.L())["c.txt"], "right side");
}

TEST_F(CollectionItemsTest, WithPropagationOffADeletionStaysOnItsSide) {
  Put(run.L(), {{"a.txt", "alpha"}, {"b.txt", "beta"}});
  // The first run brings both files to the right side, so that removing a.txt later is a deletion
  // of a file both sides had.
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemPropagateDeletion>(*popup.Peek(),
                                                                DaValue::Weak(run.job.Peek())));
  CMenuItemDescrBase* entry = popup->m_Items.front().Peek();
  EXPECT_EQ(entry->m_nCheckedMenuItem, 1);
  EXPECT_EQ(entry->Caption(), "Propagate deletions");
  // Choosing the entry turns the setting over. A second entry is appended to read the new value,
  // so back() is the current one and front() the old one.
  entry->ExecuteWhenAllowed();
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemPropagateDeletion>(*popup.Peek(),
                                                                DaValue::Weak(run.job.Peek())));
  EXPECT_EQ(popup->m_Items.back()->m_nCheckedMenuItem, 0);

  ASSERT_TRUE(std::filesystem::remove(run.L("a.txt")));
  ASSERT_EQ(run.Synchronise(), RunEnd::kFinished);
  // The right folder keeps a.txt although it is gone from the left.
  EXPECT_EQ(ContentsOf(run.R()), (FolderContents{{"a.txt", "alpha"}, {"b.txt", "beta"}}));

  popup->m_Items.back()->ExecuteWhenAllowed();
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemPropagateDeletion>(*popup.Peek(),
                                                                DaValue::Weak(run.job.Peek())));
  EXPECT_EQ(popup->m_Items.back()->m_nCheckedMenuItem, 1) << "on again";
}

// An empty value stands where the other test passes a weak pointer to the job. The append must
// return false and leave the popup as it was.
TEST(CollectionItems, APropagationEntryWithoutAJobIsNotOffered) {
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  EXPECT_FALSE(AppendMenuItemOfClass<CMenuItemPropagateModification>(*popup.Peek(), DaValue()));
  EXPECT_TRUE(popup->m_Items.empty());
}

}  // namespace
}  // namespace qv::test
