// The run of a job driven by its item controllers' states: the stages in
// order with their activity lines, the summary, the only-root abort, the
// difference question answered by Ignore and by Stop, the folders that are
// not enough, and the end of the run when the last tree closed its session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/controller/ConditionCounters.h"
#include "engine/decisions/Warnings.h"
#include "engine/job/JobKeys.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "tests/support/RunTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TraceTestSupport.h"

namespace {

// An item controller that stays where the test puts it: its folder and its
// job hear of its states and targets, nothing below it moves.
class CHeldItem : public CSlnDoItemSync {
  QV_DECLARE_CLASS(CHeldItem, CSlnDoItemSync)
 public:
  // Left empty so that a new target starts no work of its own: an item moves only when a test
  // calls SetCurrentState.
  void ContinueToTargetState() override {}
  // Calls CSlnBase directly and so passes over what CSlnDoItemSync does on a state change. The
  // change is still reported, but the item does not act on it.
  void OnPostStateChange(int32_t previousState) override {
    CSlnBase::OnPostStateChange(previousState);
  }
  // A new target is reported as a state change whose previous state equals the current one,
  // because the item itself has not moved. Without this the job would not hear of a target set by
  // the test.
  void OnTargetStateChange(int32_t) override { CSlnBase::OnPostStateChange(m_CurrentState); }
};

}  // namespace

// HeldRun hands this class's key to RunJob, so the class has to be registered under it.
QV_REGISTER_CLASS(CHeldItem)

namespace {

using namespace qv::test;
using namespace qv::job;

// The value a test stores in an item's m_DaRecentModificationUSIS to have it counted as changed.
constexpr CID USIS_SyncItemChanged("USIS_SyncItemChanged");

// Without language tables a text shows as its key's own text.
std::string KeyText(const char* key) { return CID(key).ToString(); }

// Compares whole texts, not beginnings, so it fits only messages shown as their bare key, in tests
// that load no EnglishTexts.
bool Shows(CSlnDoAssocSync& job, const char* key) {
  const std::vector<std::string> texts = TextsOf(job);
  return std::find(texts.begin(), texts.end(), KeyText(key)) != texts.end();
}

// A job of two folders whose items the test moves through their states.
struct HeldRun {
  explicit HeldRun(bool withTrees = true, int folders = 2)
      : run(folders, withTrees, CHeldItem::ClassKey()) {
    run.job->m_sGivenName = NewStringObject("Photos");
  }
  void Target(int32_t target) {
    for (CSlnDoItemSync* item : items) item->SetTargetState(target);
  }
  // Moves the items one after another in list order, so for a moment they stand in different
  // states. The job sees the whole stage reached only after the last one has moved.
  void Move(int32_t state) {
    for (CSlnDoItemSync* item : items) item->SetCurrentState(state);
  }
  void Through(std::initializer_list<int32_t> states) {
    for (int32_t state : states) Move(state);
  }

  // Order matters: the error context, the trace and the background operation are built before the
  // run that works under them and are destroyed after it. The items are plain pointers and keep
  // nothing alive.
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  ScopedBackgroundOperation background;
  RunJob run;
  std::vector<CSlnDoItemSync*> items;
};

// Every run below leaves no error behind.
void ExpectNoErrors(const HeldRun& held) {
  for (const std::string& text : held.context.ErrorTexts()) ADD_FAILURE() << text;
}

TEST(JobRun, StagesInOrderWithTheirActivityLinesAndTheSummaryInDigitGroups) {
  // The redirections send the command's error output to the test and drop its normal output. Any
  // text therefore means that the locale is missing, and the digit groups expected below could not
  // appear.
  if (!ToolOutput("LC_ALL=en_US.UTF-8 locale 2>&1 >/dev/null").empty())
    GTEST_SKIP() << "en_US.UTF-8 is not installed";
  const ScopedEnvironment locale("LC_ALL", "en_US.UTF-8");
  const EnglishTexts english;
  HeldRun held;
  CSlnDoAssocSync& job = *held.run.job.Peek();
  held.items = {held.run.root.Peek(), held.run.Item("a.txt")};
  held.Target(CSlnDoAssocSync::kSynchronise);
  held.Move(256);
  ASSERT_FALSE(job.m_CurSessionID.IsNull());
  ASSERT_NE(job.GetJoinedGraph(), nullptr);
  EXPECT_EQ(job.GetJoinedGraph()->GetHead()->m_SyncSessionID, job.m_CurSessionID);
  // Attribute 3 reads 1 here while the session is open; TheLastTreeClosingItsSessionEndsTheRun
  // expects 0 once it has closed.
  EXPECT_EQ(job.GetStatusAttribute(3), 1);
  held.Move(767);
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeAnalysing), 1);
  held.Move(1024);
  EXPECT_EQ(job.m_nAnalysisPercent, 100u);
  held.Move(1279);
  EXPECT_EQ(job.GetStatusAttribute(CSlnDoAssocSync::kAttributeExecuting), 1);
  CFunc* statistics = job.m_SessionStatisticsPtr.Get();
  ASSERT_NE(statistics, nullptr);
  // Held items copy nothing, so the test fills in the statistics by hand, before the run ends and
  // the summary is written from them: 2469134 here becomes "2,469,134 bytes processed" below.
  qv::run::Add(*statistics, qv::run::kFilesProcessed, 2);
  qv::run::Add(*statistics, qv::run::kFilesCopied, 1);
  qv::run::Add(*statistics, qv::run::kBytesProcessed, 2469134);
  qv::run::Add(*statistics, qv::run::kBytesCopied, 1234567);
  qv::run::Add(*statistics, qv::run::kItemsDeleted, 1234);
  qv::run::Add(*statistics, qv::run::kConflicts, 1);
  qv::run::Add(*statistics, qv::run::kItemsLeftOut, 1001);
  held.Move(1536);
  // Finalisation asked the root for its last state.
  EXPECT_EQ(held.run.root->TargetState(), CSlnDoAssocSync::kFinalise);
  held.Through({1791, 1792});
  EXPECT_EQ(job.m_nDoneBytes, job.m_nTotalBytes);
  // 2048 * 2 * 2 is 8192, not the 2469134 added above: the progress totals are kept apart from the
  // session statistics.
  EXPECT_EQ(job.m_nTotalBytes, 2048u * 2 * 2);

  const std::vector<Line> lines = LinesOf(job);
  const std::vector<std::string> expected = {
      "Job \"Photos\": analysis started",
      "Job \"Photos\": synchronization started",
      "Job \"Photos\": analysis finished",
      "Job \"Photos\": synchronization finished",
      "Job \"Photos\": 2 files processed, 1 copied; 2,469,134 bytes processed, 1,234,567 copied",
      "Job \"Photos\": 1,234 deleted, 1 conflicts, 0 errors, 1,001 left out"};
  // The whole list is compared, so an extra, missing or reordered line fails. Synchronization
  // starts before the analysis is reported finished.
  EXPECT_EQ(TextsOf(job), expected);
  for (const Line& line : lines) EXPECT_EQ(line.severity, 2000) << line.text;
  ExpectNoErrors(held);
}

TEST(JobRun, TheLastTreeClosingItsSessionEndsTheRun) {
  HeldRun held(false);
  CSlnDoAssocSync& job = *held.run.job.Peek();
  held.items = {held.run.root.Peek()};
  held.Target(CSlnDoAssocSync::kAnalyse);
  held.Move(256);
  ASSERT_FALSE(job.m_CurSessionID.IsNull());
  // Replaces the job's set of open trees with two plain objects, each stored as its own key and
  // value, so that the test decides when the set runs empty.
  job.m_OpenSessionTreesPtr = MakeNewObject<CUnivMap>();
  const CSPtr first(MakeNewObject<CUnivMap>()), second(MakeNewObject<CUnivMap>());
  job.m_OpenSessionTreesPtr->LSet(DaValue(first), DaValue(first));
  job.m_OpenSessionTreesPtr->LSet(DaValue(second), DaValue(second));
  // One tree is still open after this call, so the session has to survive it; the second call
  // empties the set and ends the run.
  job.CloseSessionForTreeCharacteristic(first.Get());
  EXPECT_FALSE(job.m_CurSessionID.IsNull());
  job.CloseSessionForTreeCharacteristic(second.Get());
  EXPECT_TRUE(job.m_CurSessionID.IsNull());
  EXPECT_EQ(job.GetJoinedGraph(), nullptr);
  EXPECT_EQ(job.CompletedSyncSessions(), 1);
  EXPECT_EQ(job.GetStatusAttribute(3), 0);
  EXPECT_FALSE(job.m_DaDoingAutoSync.IsNotNull());
  ExpectNoErrors(held);
}

// Two folders take part, the third is not there, and nothing but the root
// was found. (Two empty folders with nothing missing finish as any run does:
// tests/app/TwoFolderRunTest.cpp.)
TEST(JobRun, ARunThatFoundOnlyTheRootFolderStopsBeforeFinalising) {
  HeldRun held(false, 3);
  CSlnDoAssocSync& job = *held.run.job.Peek();
  // With three folders and one absent, two are still ready. That keeps the run clear of the
  // refusal for fewer than two folders and lets it get as far as the check for a lone root.
  held.run.treeDocs[2]->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  held.items = {held.run.root.Peek()};
  held.Target(CSlnDoAssocSync::kSynchronise);
  held.Through({256, 767, 1024, 1279, 1536});
  EXPECT_TRUE(Shows(job, "msg_not_found_all_rootfolders"));
  // The stop cleaned the job: no item controller, idle, the session ended.
  EXPECT_EQ(job.ItemConditionCounters()[kExists], 0u);
  EXPECT_EQ(job.CurrentState(), 256);
  EXPECT_TRUE(job.m_CurSessionID.IsNull());
  ExpectNoErrors(held);
}

TEST(JobRun, FewerThanTwoReadyFoldersAnalyseButDoNotSynchronise) {
  HeldRun held(false);
  CSlnDoAssocSync& job = *held.run.job.Peek();
  // One ready folder is left of two, so the run ends at 1024, after the analysis, although its
  // target was to synchronise.
  held.run.treeDocs[1]->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  held.items = {held.run.root.Peek(), held.run.Item("a.txt")};
  held.Target(CSlnDoAssocSync::kSynchronise);
  held.Through({256, 767, 1024});
  EXPECT_TRUE(Shows(job, "msg_ignore_sync_action"));
  // The item controllers are gone by now, so held.items must not be moved any further.
  EXPECT_EQ(job.ItemConditionCounters()[kExists], 0u);
  ExpectNoErrors(held);
}

// More than half of the items below the root changed: the rule asks.
struct DifferenceQuestion : testing::Test {
  void SetUp() override {
    job = held.run.job.Peek();
    // Value 1 makes the rule ask. The items must be marked as changed before they reach 1024,
    // where the job weighs the difference.
    job->m_Settings->warning_man_difference_file->SetIntValue(1);
    held.items = {held.run.root.Peek(), held.run.Item("a"), held.run.Item("b"), held.run.Item("c")};
    // Starts at 1 to pass over the root, and marks "a" and "b" but not "c": 2 of 3 items changed,
    // which is more than half.
    for (int i = 1; i < 3; ++i)
      held.items[i]->m_DaRecentModificationUSIS = DaValue(USIS_SyncItemChanged);
    held.Target(CSlnDoAssocSync::kSynchronise);
    held.Through({256, 767, 1024});
  }
  void TearDown() override { ExpectNoErrors(held); }
  CUserMessage* Question() {
    return dynamic_cast<CUserMessage*>(job->m_SubstantialDifferenceWarningPtr.Get());
  }
  // Answers as a user would: finds the button by its command and sends it M_ButtonPressed. A
  // failed ASSERT leaves only this helper, so the calling test still runs on to its own checks.
  void Press(const CID& command) {
    CUserMessage* question = Question();
    ASSERT_NE(question, nullptr);
    const CTTPtr<CUserMessageButton> button = question->GetButtons()->FindButtonByType(command);
    ASSERT_NE(button.Peek(), nullptr);
    DaValueList in{M_ButtonPressed}, out;
    Invoke(button.Peek(), in, out);
  }
  // Counts the lines of severity 6000, the one the question carries; ordinary activity lines have
  // 2000.
  size_t Questions() {
    size_t count = 0;
    for (const Line& line : LinesOf(*job)) count += line.severity == 6000;
    return count;
  }

  HeldRun held{false};
  CSlnDoAssocSync* job = nullptr;
};

TEST_F(DifferenceQuestion, IsAskedOnceWithFourButtonsAndHoldsTheRun) {
  ASSERT_NE(Question(), nullptr);
  EXPECT_EQ(Questions(), 1u);
  CTTPtr<CUserMessageButtons> buttons = Question()->GetButtons();
  std::vector<CID> commands;
  // GetNext returns the current button and moves the position on; the loop ends when the position
  // becomes null.
  for (Position at = buttons->GetHeadPosition(); at;)
    commands.push_back(
        dynamic_cast<CUserMessageButton*>(buttons->GetNext(at).GetPtr())->m_CommandID);
  EXPECT_EQ(commands, (std::vector<CID>{COMMAND_IGNORE, COMMAND_STOP, COMMAND_SET_ERROR_HANDLING,
                                        COMMAND_MESSAGES_INFO}));
  // The analysis is held below 100 percent until the question is answered, though all items have
  // reached 1024.
  EXPECT_NE(job->m_nAnalysisPercent, 100u);
  // Another change of the items asks nothing new.
  held.items[3]->SetCurrentState(1023);
  // Coming back to 1024 completes the analysis stage a second time, which must not put up a second
  // question while the first is open.
  held.items[3]->SetCurrentState(1024);
  EXPECT_EQ(Questions(), 1u);
}

TEST_F(DifferenceQuestion, IgnoreLetsTheRunGoOn) {
  Press(COMMAND_IGNORE);
  EXPECT_EQ(Question(), nullptr);
  // The press itself carries the run on: no item is moved between the answer and this check.
  EXPECT_EQ(job->m_nAnalysisPercent, 100u);
  // The answered question leaves the messages; the line of the decision stays.
  EXPECT_EQ(Questions(), 0u);
  EXPECT_FALSE(job->m_CurSessionID.IsNull());
  EXPECT_EQ(TextsOf(*job).back(), KeyText("msg_warning_ignore_action"));
}

TEST_F(DifferenceQuestion, StopEndsTheRun) {
  Press(COMMAND_STOP);
  EXPECT_EQ(Question(), nullptr);
  EXPECT_EQ(job->ItemConditionCounters()[kExists], 0u);
  EXPECT_TRUE(job->m_CurSessionID.IsNull());
  EXPECT_TRUE(Shows(*job, "msg_warning_stop_action"));
}

TEST(JobRunDifference, HalfOfTheItemsChangedIsNoSubstantialDifference) {
  const struct {
    int items, changed;
    // Exactly half does not ask: 4 of 8 and 1 of 2 pass, while 5 of 9 and 1 of 1 are over half.
    // The root is not counted, or 1 of 1 would be 1 of 2 and pass.
    bool asked;
  } cases[] = {{8, 4, false}, {9, 5, true}, {1, 1, true}, {2, 1, false}};
  for (const auto& c : cases) {
    HeldRun held(false);
    held.run.job->m_Settings->warning_man_difference_file->SetIntValue(1);
    held.items = {held.run.root.Peek()};
    for (int i = 0; i < c.items; ++i) {
      CSlnDoItemSync* item = held.run.Item("i" + std::to_string(i));
      if (i < c.changed) item->m_DaRecentModificationUSIS = DaValue(USIS_SyncItemChanged);
      held.items.push_back(item);
    }
    // The target is only an analysis, so the question does not depend on a synchronisation having
    // been asked for.
    held.Target(CSlnDoAssocSync::kAnalyse);
    held.Through({256, 767, 1024});
    EXPECT_EQ(held.run.job->m_SubstantialDifferenceWarningPtr != nullptr, c.asked)
        << c.changed << " of " << c.items;
  }
}

}  // namespace
