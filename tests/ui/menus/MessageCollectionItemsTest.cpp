// The sort entries over a view of a real job's analysis results, and the
// error and warning rule entries over that job's settings.
#include <gtest/gtest.h>

#include "engine/operations/OperationErrorRules.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "messages/MessageKeys.h"
#include "messages/OrderGenerators.h"
#include "settings/model/AdminSettings.h"
#include "settings/model/AppSettings.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MessageCollectionItems.h"

namespace qv::test {
namespace {

// Sets up a job over test folders together with the settings and texts the entries read. The
// members are built in declaration order and destroyed in reverse, so the settings are in place
// before the run is created and outlast it.
class MessageCollectionItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { run.IgnoreWarnings(); }

  // Builds a view in two steps: the generator, told which messages to collect and from which job,
  // fills it, and then the view is attached to the job's own message map.
  CTTPtr<CUserMessagesOrderMap> NewView() {
    CTTPtr<CUserMessagesOrderMap> view(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    CTTPtr<CUSISOrderGenerator> generator(CreateObjectByClassKey(CUSISOrderGenerator::ClassKey()));
    generator->m_nCollectionFlag = kCollectionAll;
    generator->SetJob(DaValue::Weak(run.job.Peek()));
    view->FillFromMap(CSPtr(generator.Peek()));
    view->AttachToMap(CSPtr(run.job->m_UserMessagesPtr.Peek()));
    return view;
  }

  // The names of the items whose messages the view holds, in view order.
  std::vector<std::string> Order(CUserMessagesOrderMap& view,
                                 const std::vector<std::string>& names) {
    std::vector<std::string> order;
    // GetNextValue moves the position on as it reads, and the loop ends once the position is null.
    for (Position position = view.GetFirstPosition(); position;) {
      CFunc* message = view.GetNextValue(position).GetPtr();
      // Compares message objects by identity, not by text. A message that belongs to none of the
      // given names is skipped, so it does not disturb the expected order.
      for (const std::string& name : names)
        if (run.Item(name)->m_SyncItemMessagePtr.Get() == message) order.push_back(name);
    }
    return order;
  }

  ScopedShippedTexts texts;
  // The views read their page size from the application settings.
  CTTPtr<CAppSettings> appSettings{CreateObjectByClassKey(CAppSettings::ClassKey())};
  // Takes the raw pointer of the member above, so it has to be declared after it.
  ScopedAppSettings installedAppSettings{appSettings.Peek()};
  FolderRun run;
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
  ScopedErrorContext errors;
};

TEST_F(MessageCollectionItemsTest, TheSortEntriesReorderTheView) {
  // The contents are 3, 2 and 1 bytes long for a, b and c, so size descending gives the same order
  // as name ascending.
  Put(run.L(), {{"b.txt", "bb"}, {"c.txt", "c"}, {"a.txt", "aaa"}});
  ASSERT_EQ(run.Analyse(), RunEnd::kFinished);
  const CTTPtr<CUserMessagesOrderMap> view = NewView();
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  const struct {
    int32_t index;
    const char* caption;
    std::vector<std::string> order;
  } cases[] = {
      {3, "Name, Ascending", {"a.txt", "b.txt", "c.txt"}},
      {4, "Name, Descending", {"c.txt", "b.txt", "a.txt"}},
      {8, "Size, Descending", {"a.txt", "b.txt", "c.txt"}},
  };
  // The rows share one view and their order matters: size descending runs right after name
  // descending has left c, b, a, so its expected a, b, c cannot be a leftover of the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
    ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemSortingCriterion>(*popup.Peek(), CWPtr(view.Peek()),
                                                                 c.index));
    EXPECT_EQ(popup->m_Items.front()->Caption(), c.caption);
    popup->m_Items.front()->ExecuteWhenAllowed();
    ASSERT_FALSE(errors.HasError()) << errors.ErrorTexts().front();
    EXPECT_EQ(Order(*view.Peek(), names), c.order);
  }

  // Index 0 is a valid entry that has a caption but a null criterion. Index 9 is refused and
  // leaves nothing behind, so the popup still holds one item.
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(
      AppendMenuItemOfClass<CMenuItemSortingCriterion>(*popup.Peek(), CWPtr(view.Peek()), 0));
  auto& byDefault = static_cast<CMenuItemSortingCriterion&>(*popup->m_Items.front().Peek());
  EXPECT_EQ(byDefault.Caption(), "As they came");
  EXPECT_TRUE(byDefault.m_CriterionID.IsNull());
  EXPECT_FALSE(
      AppendMenuItemOfClass<CMenuItemSortingCriterion>(*popup.Peek(), CWPtr(view.Peek()), 9));
  EXPECT_EQ(popup->m_Items.size(), 1u);

  // The tree entry names its location by an ID. One made from an existing tree object is accepted,
  // and one that belongs to no object makes the append answer false.
  const CID location(CThreadGlobals::Instance().FuncToID(run.superTrees.at(1).Peek()));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemTreeSortingCriterion>(*popup.Peek(),
                                                                   CWPtr(view.Peek()), location));
  EXPECT_FALSE(AppendMenuItemOfClass<CMenuItemTreeSortingCriterion>(
      *popup.Peek(), CWPtr(view.Peek()), CID("NoSuchLocation!")));
}

TEST_F(MessageCollectionItemsTest, AnErrorOfAGroupWithoutItsOwnRuleGetsOneAndOnlyItChanges) {
  constexpr int32_t kGroup = 5;
  CSlnDoAssocSync* job = run.job.Peek();
  // The group has no node of its own yet, so the lookup falls back to the rule under
  // error_group_0. The parent's name is asserted because the rest of the test depends on that
  // fallback.
  const COptionNodePtr shared = GetManagementError(job, kGroup);
  ASSERT_TRUE(shared.Peek());
  ASSERT_EQ(shared->GetParent()->NameText(), "error_group_0") << "handled by the shared rule";
  // Kept to show later that the shared rule, which also serves other groups, was not changed.
  const std::string sharedValue = shared->ValueText();

  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  // The message ties the entry to its job and, through the error's attribute, to group 5.
  message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job));
  message->m_StdErrorPtr = CTTPtr<CStdError>(CreateObjectByClassKey(CStdError::ClassKey()));
  message->m_StdErrorPtr->LSet(EATTR_SYNC_ITEM_GROUP_ERROR_ID, DaValue(int64_t{kGroup}));
  // The chosen option: its value is the handling mode as text, and its caption key supplies the
  // "Cancel" that the entry shows.
  COptionNodePtr skip(CreateObjectByClassKey(COptionNode::ClassKey()));
  skip->SetValue(std::to_string(kHandlingSkip));
  skip->m_cidCaption = CID("button_cancel");

  CTTPtr<CMenuItemErrorImportantItem> entry = menus::NewItem<CMenuItemErrorImportantItem>();
  entry->InitializeImportantItem(DaValue(CSPtr(message.Peek())), shared, skip);
  EXPECT_EQ(entry->Caption(), "Cancel");
  const ScopedErrorContext context;
  entry->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());

  // Two steps up: from the shared rule to its group node, and from there to the list that holds
  // the group nodes.
  COptionNode* errorList = shared->GetParent()->GetParent().Peek();
  ASSERT_TRUE(errorList);
  ASSERT_GE(errorList->ChildNodes().size(), 3u);
  // The new group goes in at index 1, directly behind the first child and not at the end. With at
  // least 3 children the two places differ.
  EXPECT_EQ(errorList->ChildNodes()[1]->NameText(), "error_group_5") << "before the second child";
  EXPECT_EQ(shared->ValueText(), sharedValue);
  int64_t mode = -1;
  // The same lookup as at the start, which now has to reach the new node instead of the shared
  // one.
  ASSERT_TRUE(RuleNodeValue(GetManagementError(job, kGroup), mode));
  EXPECT_EQ(mode, kHandlingSkip) << "what the next run of the job reads";
}

TEST_F(MessageCollectionItemsTest, AWarningRuleNeedsNoMessage) {
  const COptionNodePtr rule = GetManagementWarning(run.job.Peek(), 1);
  ASSERT_TRUE(rule.Peek());
  COptionNodePtr exclude(CreateObjectByClassKey(COptionNode::ClassKey()));
  exclude->SetValue("3");
  CTTPtr<CMenuItemWarnignImportantItem> entry = menus::NewItem<CMenuItemWarnignImportantItem>();
  // With no message to name the job, the job is handed over by the separate Initialize call, which
  // has to come before the entry runs.
  entry->InitializeImportantItem(DaValue(), rule, exclude);
  entry->Initialize(DaValue::Weak(run.job.Peek()));
  const ScopedErrorContext context;
  entry->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());
  // The option's text "3" is read back from the job's settings as the number 3.
  EXPECT_EQ(GetManagementWarningMode(run.job.Peek(), 1), 3);
}

}  // namespace
}  // namespace qv::test
