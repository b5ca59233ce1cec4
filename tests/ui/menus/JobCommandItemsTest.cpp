// The job command items over a real job of two local folders in a profile
// runner that the items' look-ups find.
#include <gtest/gtest.h>

#include "engine/job/SlnDoAssocSync.h"
#include "engine/controller/ConditionCounters.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AdminSettings.h"
#include "tests/support/FolderRun.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/JobCommandItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/WinMenu.h"

namespace {

// Answers the items' look-up of the profile runner with the run's runner.
class CJobItemsRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CJobItemsRoot, CSlnRoot)
 public:
  // The wanted class key comes in as the default value of the input list. This object answers for
  // itself and for the profile runner; for other keys the output stays as it came, which means
  // nothing was found.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
    const CID key = in.LookupByKey(PR_Def).GetKey();
    if (key == C_CSlnDoWhatTheyWant) out.SetDef(DaValue(CSPtr(this)));
    if (key == C_CSlnDoProfileSync) out.SetDef(DaValue(m_spRunner));
  }
  // Filled in by the fixture's SetUp; until then the look-up of the runner yields an empty value.
  CSPtr m_spRunner;
};

// A job of the profile that keeps the commands it is given instead of
// running them; whether it offers one is the job's own answer.
class CCommandKeepingJob : public CSlnDoAssocSync {
  QV_DECLARE_CLASS(CCommandKeepingJob, CSlnDoAssocSync)
 public:
  // Notes the command and returns a default outcome, so no run starts and the test need not wait
  // for one.
  CommandOutcome TakeUserCommand(const CID& command, const DaValue&) override {
    given.push_back(command);
    return {};
  }
  std::vector<CID> given;
};

}  // namespace

// Registration lets CreateObjectByClassKey make the class from its key. The look-up method is
// registered by name without the leading M of the function.
QV_REGISTER_CLASS(CJobItemsRoot)
QV_REGISTER_METHOD(CJobItemsRoot, SolutionTreeLookup)
QV_REGISTER_CLASS(CCommandKeepingJob)

namespace qv::test {
namespace {

class JobCommandItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    solutionRoot->m_spRunner = CSPtr(run.runner.Peek());
    // The items for the current job find it through this id in the profile, so without it they
    // would have no job to act on.
    run.profile->m_SelectAssociationCID = run.job->m_AssocID;  // the selected job
  }

  FolderRun run;
  // Made before installed, which takes its pointer, and destroyed after it, so the global entry
  // does not outlast the object.
  CTTPtr<CJobItemsRoot> solutionRoot{CreateObjectByClassKey(CJobItemsRoot::ClassKey())};
  ScopedGlobalObject installed{CSlnRoot::ClassKey(), solutionRoot.Peek()};
  // A run makes the administrator settings it reads; they go with the test.
  ScopedGlobalObject adminSettings{CAdminSettings::ClassKey(), nullptr};
};

// Takes the entry through the window menu, as a click would: build, look up the id, execute. It
// checks the enabled states before and during the run, and the folders after it.
TEST_F(JobCommandItemsTest, TheSynchroniseEntryMakesTheFoldersAlikeAndStopWaitsForARun) {
  Put(run.L(), {{"a.txt", "alpha"}, {"notes", kFolderEntry}, {"notes/b.txt", "beta"}});
  run.IgnoreWarnings();
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemCurrentSynchronize>(*root.Peek()));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemCurrentStop>(*root.Peek()));
  // A plain pointer into root, good for as long as root holds the entry.
  CMenuItemDescrBase* stop = GetLastMenuItem(*root.Peek());
  CTTPtr<CWinMenu> menu(CreateObjectByClassKey(CWinMenu::ClassKey()));
  // The ids of the built entries are taken from this range; the command below is given by such an
  // id, not by the entry.
  menu->SetMenuIDRange(10000, 10999);
  const std::vector<MenuEntry> entries = menu->BuildMenu(root);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].enabled);
  EXPECT_FALSE(entries[1].enabled) << "nothing runs";

  // The serial ties the id to this build of the menu. The call returns while the run is still
  // going, so the next two lines can see Stop enabled and Synchronise disabled.
  menu->ExecuteMenuCommand(static_cast<uint32_t>(entries[0].id), menu->Serial());
  EXPECT_EQ(stop->IsEnabled(), 1) << "the run is on";
  EXPECT_EQ(root->m_Items[0]->IsEnabled(), 0);
  // The folders are compared after the end of the run, since before it the copy may be half done.
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

TEST_F(JobCommandItemsTest, AnEntryOfAJobThatWasRemovedIsDisabledAndDoesNothing) {
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  {
    // The job lives in this block alone. The entry gets a weak reference, which does not keep the
    // job, so after the block the entry points to nothing.
    CTTPtr<CSlnDoAssocSync> removed(CreateObjectByClassKey(CSlnDoAssocSync::ClassKey()));
    // The markup and the ampersand would show if the caption were interpreted or escaped
    // somewhere; it must come out unchanged, even with the job gone.
    removed->m_sGivenName = NewStringObject("<b>&x_y</b>");
    ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemSyncSpecifiedAssoc>(
        *root.Peek(), DaValue::Weak(removed.Peek())));
  }
  CMenuItemDescrBase* entry = GetLastMenuItem(*root.Peek());
  EXPECT_EQ(entry->Caption(), "<b>&x_y</b>") << "the job's name, every character";
  EXPECT_EQ(entry->IsEnabled(), 0);
  // Called directly, past the enabled check, so the command itself meets the missing job.
  entry->ExecuteImpl();
  EXPECT_EQ(run.job->GetAssocName(), "Photos");
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

TEST_F(JobCommandItemsTest, AGivenJobIsRefusedWithoutAJobAndAGroupMustExist) {
  CTTPtr<CMenuItemPopup> root = menus::NewItem<CMenuItemPopup>();
  {
    const ScopedErrorContext context;
    // An item for a given job cannot do without one: the append fails, the popup stays empty and
    // the error names the class's Initialize.
    EXPECT_FALSE(AppendMenuItemOfClass<CMenuItemSyncSpecifiedAssoc>(*root.Peek(), DaValue()));
    EXPECT_TRUE(root->m_Items.empty());
    ASSERT_TRUE(context.HasError());
    EXPECT_NE(context.ErrorTexts().front().find("CMenuItemSyncSpecifiedAssoc::Initialize"),
              std::string::npos);
  }
  const struct {
    const char* name;  // null: none given
    bool reported;
  } cases[] = {{nullptr, true}, {"", false}, {"No such group", true}};
  // Having no group and naming an unknown one are both reported, while an empty name passes
  // without an error.
  for (const auto& c : cases) {
    CTTPtr<CMenuItemSynchronizeSpecifiedGroup> group =
        menus::NewItem<CMenuItemSynchronizeSpecifiedGroup>();
    if (c.name) group->SetGroup(NewStringObject(c.name));
    // Opened anew for each row and after the name is set, so an error of one row is not counted in
    // the next.
    const ScopedErrorContext context;
    group->ExecuteWhenAllowed();
    EXPECT_EQ(context.HasError(), c.reported) << (c.name ? c.name : "(none)");
  }
}

TEST_F(JobCommandItemsTest, AGroupCommandSkipsAnIdThatNamesNoJob) {
  Put(run.L(), {{"a.txt", "alpha"}});
  run.IgnoreWarnings();
  const CTTPtr<CSyncGroupDoc> group = run.runner->CreateNewSyncGroupByName("Team");
  ASSERT_TRUE(group.Peek());
  // The unknown id comes first, so the command has to get past it to reach the real job behind it.
  group->m_spAssociationIDs->AddTail(DaValue(CID("NoSuchJobIdent")));
  group->m_spAssociationIDs->AddTail(DaValue(run.job->m_AssocID));
  CTTPtr<CMenuItemSynchronizeSpecifiedGroup> item =
      menus::NewItem<CMenuItemSynchronizeSpecifiedGroup>();
  item->SetGroup(NewStringObject("Team"));
  const ScopedErrorContext context;
  item->ExecuteWhenAllowed();
  EXPECT_FALSE(context.HasError());
  // That the run ends and the folders are alike shows that the second id was still carried out.
  ASSERT_TRUE(run.WaitForEnd());
  EXPECT_EQ(Differences(run.L(), run.R()), std::vector<std::string>{});
}

TEST_F(JobCommandItemsTest, AGroupCommandPassesOverABusyJob) {
  CTTPtr<CCommandKeepingJob> busy(CreateObjectByClassKey(CCommandKeepingJob::ClassKey()));
  CTTPtr<CCommandKeepingJob> idle(CreateObjectByClassKey(CCommandKeepingJob::ClassKey()));
  const CTTPtr<CSyncGroupDoc> group = run.runner->CreateNewSyncGroupByName("Team");
  ASSERT_TRUE(group.Peek());
  for (CCommandKeepingJob* job : {busy.Peek(), idle.Peek()}) {
    job->m_AssocID = CID(job == busy.Peek() ? "BusyJobIdent" : "IdleJobIdent");
    // These jobs have no folders; an empty map stands in the place where the folders belong.
    job->m_SuperTreesPtr = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
    run.profile->AddTail(DaValue(CSPtr(job)));
    group->m_spAssociationIDs->AddTail(DaValue(job->m_AssocID));
  }
  // Items of the busy job are on their way to being synchronised.
  busy->m_ItemConditionCounters[job::kExists] = 1;
  // One item exists and one is not yet synchronised as asked. The idle job has neither count, and
  // this difference decides which of the two gets the command.
  busy->m_ItemConditionCounters[job::kNotSynchronisedAsAsked] = 1;
  CTTPtr<CMenuItemSynchronizeSpecifiedGroup> item =
      menus::NewItem<CMenuItemSynchronizeSpecifiedGroup>();
  item->SetGroup(NewStringObject("Team"));
  item->ExecuteWhenAllowed();
  EXPECT_EQ(busy->given, std::vector<CID>{});
  // The busy job comes first in the group, so this also shows that passing over it does not end
  // the command.
  EXPECT_EQ(idle->given, std::vector<CID>{COMMAND_SYNCHRONIZE});
  // The position is looked up by id for each removal, since taking out the first job can move the
  // second.
  for (CCommandKeepingJob* job : {busy.Peek(), idle.Peek()})
    run.profile->RemoveAt(run.profile->FindAssocNodeByID(job->m_AssocID));
}

// A plain test without the fixture, so no solution root is installed and the look-up of the
// current job finds none.
TEST(JobCommandItems, WithoutAProfileTheCurrentJobsEntriesAreDisabled) {
  for (CTTPtr<CMenuItemCommandCurrentAssociation> item :
       {CTTPtr<CMenuItemCommandCurrentAssociation>(menus::NewItem<CMenuItemCurrentAnalyze>()),
        CTTPtr<CMenuItemCommandCurrentAssociation>(menus::NewItem<CMenuItemCurrentSynchronize>()),
        CTTPtr<CMenuItemCommandCurrentAssociation>(menus::NewItem<CMenuItemCurrentStop>())}) {
    EXPECT_EQ(item->IsEnabled(), 0);
    // The command an item sends is its own class key, and it is set even when there is no job to
    // send it to.
    EXPECT_EQ(item->m_UserCommandID, item->GetClassKey());
    // Has to return quietly without a job; the disabled state does not guard a direct call.
    item->ExecuteImpl();
  }
}

}  // namespace
}  // namespace qv::test
