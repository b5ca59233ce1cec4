// The error rules of a job against an operation whose task fails: the rule by
// group and run kind, what each mode does, automatic retries on the
// scheduler under an injected clock, the user's answers and the warning rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/operations/OperationErrorRules.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "messages/ErrorGroups.h"
#include "settings/localisation/LocText.h"
#include "settings/options/IntOptionNode.h"
#include "tests/engine/operations/OperationTestSupport.h"
#include "tests/engine/operations/StorageOperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

using qv::test::OperationUnderJob;
using qv::test::ScriptedRun;

using qv::test::kAccessDenied;
// The three parts come back separately in the error record, as the HRESULT, the item message and
// the place, and joined in a log line as "denied(80070005), rfo::open".
constexpr ScriptedRun kFailure{kAccessDenied, "denied", "rfo::open"};
// One second in the scheduler's clock units of 100 ns. A wait setting of 5 therefore puts the due
// time 50,000,000 units after the clock's current value.
constexpr uint64_t kSecond = 10'000'000;

// The clock handed to the scheduler is a plain function without arguments, so the time it reports
// has to live in a global. It stands still until FireDueRetry moves it, which makes due times
// exactly comparable.
uint64_t g_now = 0;
uint64_t FakeNow() { return g_now; }

// Fixes the error code to the one kFailure carries, so the mode set here is the one the failing
// operation meets when the job runs in the given kind.
void SetRule(CSlnDoAssocSync* job, bool automatic, int32_t mode) {
  qv::test::SetErrorRule(job, kAccessDenied, automatic, mode);
}

std::vector<CID> Buttons(CSlnAccomplishBase* operation) {
  return qv::test::QuestionButtons(operation);
}

// The order counts, because the tests compare the whole vector with the buttons of the question.
const std::vector<CID> kSkipAndRetry{COMMAND_SKIP, COMMAND_RETRY};
const std::vector<CID> kRetryOnly{COMMAND_RETRY};

class ErrorRulesTest : public testing::Test {
 protected:
  // The scheduler must exist and run on the fake clock before a test starts an operation;
  // otherwise due times would follow another clock and could not be compared with g_now.
  void SetUp() override {
    g_now = 1000 * kSecond;
    CThreadGlobals::Instance().CreateGlobalObject(CScheduler::ClassKey());
    m_pScheduler = dynamic_cast<CScheduler*>(LookupGlobalObject(CScheduler::ClassKey()).GetPtr());
    ASSERT_NE(m_pScheduler, nullptr);
    m_pScheduler->SetClock(FakeNow);
    // A stop drops the job's tasks at the background operation.
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  }
  // Clears both global entries so that no pending retry or scheduler state reaches the next test.
  // m_pScheduler is a plain pointer that holds no reference, so it is not to be used after this
  // point.
  void TearDown() override {
    SetGlobalObject(CScheduler::ClassKey(), DaValue());
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }

  // An inline operation of the job that fails on every run.
  static void Fail(OperationUnderJob<>& run) {
    run->m_bRunInline = 1;
    // One scripted entry serves all starts: the retry tests start the operation 4 and 11 times and
    // it fails each time. Tests that need a later success replace the list with {kFailure, {}}.
    run->runs = {kFailure};
    run->progressSize = 100;
  }
  // The scheduler's timer comes due.
  void FireDueRetry() {
    // The clock has to reach the due time before the timer handler runs, since the handler finds
    // due entries by that clock. Calling the handler directly spares the test a real wait.
    g_now = m_pScheduler->ArmedDueTime();
    InvokeNoParams(m_pScheduler, M_OnWin32ObjectSignaled);
  }

  CScheduler* m_pScheduler = nullptr;
};

TEST_F(ErrorRulesTest, EachModeForRunsTheUserStartedAndAutomaticRuns) {
  const struct {
    int32_t mode;
    // In these rows 4096 means the operation has ended. 4095 is where it stays while a question is
    // open or, in mode 0, while the job is stopping.
    int32_t state;
    // An open question does not yet count as a failure: the flag is true in the rows with buttons
    // and false for stop and skip.
    bool succeeded;
    bool stopping;
    std::vector<CID> buttons;
    // A question that will be answered by a pending automatic retry has 2000, a question that
    // needs the user has 7000.
    int32_t severity;  // of the error record; 0: none kept
    const char* note;  // the handling note's start; null: none
  } cases[] = {
      {0, 4095, false, true, {}, 0, "msg_error_stop_action"},
      {1, 4095, true, false, kSkipAndRetry, 7000, nullptr},
      {2, 4096, false, false, {}, 0, "msg_error_skip_action"},
      {3, 4095, true, false, kSkipAndRetry, 2000, nullptr},
      {7, 4095, true, false, kSkipAndRetry, 7000, nullptr},  // an unknown mode asks
      {-1, 4095, true, false, kSkipAndRetry, 7000, nullptr},
  };
  for (const auto& c : cases) {
    for (const bool automatic : {false, true}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.mode << (automatic ? " aut" : " man"));
      OperationUnderJob run;
      Fail(run);
      run.job->m_DaDoingAutoSync = DaValue(automatic ? 1 : 0);
      // Both kinds of run get a rule, and the two differ, so reading the wrong one shows. In mode
      // 1, for example, the other kind's rule is 2 and would end the operation at 4096 without
      // buttons instead of asking at 4095.
      SetRule(run.job.Peek(), automatic, c.mode);
      // The rule of the other kind of run would skip, or ask when skipping is tested.
      SetRule(run.job.Peek(), !automatic, c.mode == 2 ? 1 : 2);
      ScopedErrorContext context;
      run.Start();
      // A failure dealt with by the rules must not also surface as an error in the caller's
      // context.
      EXPECT_FALSE(context.HasError());
      EXPECT_EQ(run->CurrentState(), c.state);
      EXPECT_EQ(run->m_bSucceeded != 0, c.succeeded);
      EXPECT_EQ(run.job->m_bStopping != 0, c.stopping);
      EXPECT_EQ(Buttons(run.operation.Peek()), c.buttons);
      CStdError* record = run->m_StdErrorPtr.Peek();
      EXPECT_EQ(record ? GetErrorSeverity(record) : 0, c.severity);
      if (c.mode == 3) {
        // No wait is set in this test, so 60 seconds is the default of the job's settings. With
        // the clock at 1000 seconds the retry falls due at 1060.
        EXPECT_EQ(record->GetMember(EATTR_AUTOMATIC_RETRY_TXT).GetInt(), 60);
        EXPECT_EQ(m_pScheduler->ArmedDueTime(), g_now + 60 * kSecond);
        EXPECT_EQ(run->m_bRetryPending, 1);
      } else {
        // The scheduler is shared by all rounds, so this also requires that the entry of a mode 3
        // round went away together with its operation.
        EXPECT_EQ(m_pScheduler->EntryCount(), 0u);
      }
      const bool noted = !run.host->lines.empty() && run.host->lines.back().severity == 3000;
      ASSERT_EQ(noted, c.note != nullptr);
      if (c.note) {
        const std::string note =
            GetLocText2(CID(c.note), GetLocText(CID("error_handling")), "cannot read a.txt");
        // rfind with position 0 can match at the very start alone, so this is a prefix test; the
        // failure details may follow the note.
        EXPECT_EQ(run.host->lines.back().text.rfind(note, 0), 0u) << run.host->lines.back().text;
        EXPECT_NE(run.host->lines.back().text.find("denied(80070005), rfo::open"),
                  std::string::npos);
      }
    }
  }
}

TEST_F(ErrorRulesTest, TheErrorRecordCarriesTheFailureAndTheOperationsTexts) {
  OperationUnderJob run;
  Fail(run);
  run.Start();
  CStdError* record = run->m_StdErrorPtr.Peek();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetMember(EATTR_CODE).GetKey(), E_HRESULT);
  // 0x80070005 has its top bit set and is negative as a signed 32-bit number, hence the cast
  // before comparing.
  EXPECT_EQ(static_cast<uint32_t>(record->GetMember(EATTR_HRESULT).GetInt()), 0x80070005u);
  EXPECT_EQ(record->GetMember(EATTR_SYNC_ITEM_GROUP_ERROR_ID).GetInt(),
            GetErrorGroupByCode(0x80070005u));
  EXPECT_EQ(TextOf(record->GetMember(EATTR_SYNC_ITEM_MSG)), "denied");
  EXPECT_EQ(TextOf(record->GetMember(EATTR_PLACE_CTX_STR)), "rfo::open");
  EXPECT_EQ(TextOf(record->GetMember(EATTR_MSG_DESC)), "cannot read a.txt");
  EXPECT_EQ(TextOf(record->GetMember(EATTR_SRC_FILENAME)), "/src/a.txt");
  // The operation works on a single item, so the destination has to be absent from the record, not
  // present as an empty text.
  EXPECT_FALSE(record->GetMember(EATTR_DST_FILENAME).IsNotNull());
}

TEST_F(ErrorRulesTest, AutomaticRetriesStopAtTheLimitThenTheQuestionShowsNoRetryTime) {
  OperationUnderJob run;
  Fail(run);
  SetRule(run.job.Peek(), false, kHandlingAutomaticRetry);
  run.job->m_Settings->wait_before_retry->SetIntValue(5);
  run.Start();
  // The limit is left at its default of 3. The first start and three retries give 4 starts; the
  // fourth failure arms nothing and leaves the question to the user.
  for (int retry = 1; retry <= 3; ++retry) {
    ASSERT_EQ(run->m_bRetryPending, 1) << retry;
    // Each wait counts from the latest failure, because FireDueRetry has moved g_now: the due
    // times are 1005, 1010 and 1015 seconds.
    EXPECT_EQ(m_pScheduler->ArmedDueTime(), g_now + 5 * kSecond);
    FireDueRetry();
  }
  EXPECT_EQ(run->starts, 4);
  EXPECT_EQ(run->m_nRetryCount, 3);
  EXPECT_EQ(run->m_bRetryPending, 0);
  EXPECT_EQ(m_pScheduler->EntryCount(), 0u);
  EXPECT_EQ(GetErrorSeverity(run->m_StdErrorPtr.Peek()), 7000);
  EXPECT_FALSE(run->m_StdErrorPtr.Peek()->GetMember(EATTR_AUTOMATIC_RETRY_TXT).IsNotNull());
  EXPECT_EQ(Buttons(run.operation.Peek()), kSkipAndRetry);
  EXPECT_EQ(run->CurrentState(), 4095);
}

TEST_F(ErrorRulesTest, UnlimitedRetriesGoOnAndAWaitOfZeroIsOneSecond) {
  OperationUnderJob run;
  Fail(run);
  SetRule(run.job.Peek(), false, kHandlingAutomaticRetry);
  // -1 lifts the limit. Ten rounds go well past the default of 3, and with the first start they
  // make 11 starts.
  run.job->m_Settings->quantity_retry->SetIntValue(-1);
  run.job->m_Settings->wait_before_retry->SetIntValue(0);
  run.Start();
  for (int retry = 0; retry < 10; ++retry) {
    ASSERT_EQ(m_pScheduler->ArmedDueTime(), g_now + kSecond) << retry;
    EXPECT_EQ(run->m_StdErrorPtr.Peek()->GetMember(EATTR_AUTOMATIC_RETRY_TXT).GetInt(), 1);
    FireDueRetry();
  }
  EXPECT_EQ(run->starts, 11);
  EXPECT_EQ(run->m_bRetryPending, 1);
}

TEST_F(ErrorRulesTest, AManualRetryReplacesAPendingAutomaticOneWithoutCountingIt) {
  OperationUnderJob run;
  Fail(run);
  run->runs = {kFailure, {}};
  SetRule(run.job.Peek(), false, kHandlingAutomaticRetry);
  run.Start();
  ASSERT_EQ(m_pScheduler->EntryCount(), 1u);
  run->OnUserAnswer(kAnswerRetry);
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_EQ(run->starts, 2);
  // The one counted retry is the automatic one armed by the first failure. Had the user's answer
  // been counted too, this would be 2.
  EXPECT_EQ(run->m_nRetryCount, 1);
  EXPECT_EQ(run->m_bRetryPending, 0);
  EXPECT_EQ(m_pScheduler->EntryCount(), 0u);
  // A stale timer call finds nothing to start.
  InvokeNoParams(run.operation.Peek(), M_AutoRetryScheduleEvent);
  EXPECT_EQ(run->starts, 2);
}

TEST_F(ErrorRulesTest, GroupsWithoutANodeOfTheirOwnUseGroupZero) {
  OperationUnderJob run;
  CAssociationSettings* settings = run.job->m_Settings.Peek();
  // The node of group 0 is kept for comparison by pointer, so the checks below prove that the very
  // same node answers, not one with equal values.
  const COptionNodePtr fallback = GetManagementError(run.job.Peek(), 0);
  ASSERT_NE(fallback.Peek(), nullptr);
  EXPECT_EQ(fallback.Peek()->NameText(), "man");
  const COptionNodePtr ownGroup = CreateErrorGroupNode(5);
  settings->ErrorList->AddChildNode(ownGroup.Peek());
  EXPECT_NE(GetManagementError(run.job.Peek(), 5).Peek(), fallback.Peek());
  for (const int32_t group : {0, 6, 17, 40, -3})
    EXPECT_EQ(GetManagementError(run.job.Peek(), group).Peek(), fallback.Peek()) << group;
  // With no group nodes in the list, the settings' own group 0 still answers.
  settings->ErrorList->GetChildList()->RemoveAll();
  EXPECT_EQ(GetManagementError(run.job.Peek(), 5).Peek(), fallback.Peek());
  run.job->m_DaDoingAutoSync = DaValue(1);
  EXPECT_EQ(GetManagementError(run.job.Peek(), 17).Peek()->NameText(), "aut");
}

TEST_F(ErrorRulesTest, WithoutAnyGroupNodeTheOperationEndsWithTheInternalFailure) {
  OperationUnderJob run;
  Fail(run);
  run.job->m_Settings->ErrorList->GetChildList()->RemoveAll();
  // Emptying the list is not enough, because the settings hold group 0 in this member as well and
  // would still find a rule there.
  run.job->m_Settings->error_group_0.Release();
  ScopedErrorContext context;
  run.Start();
  // The broken settings are reported in the operation's error, and the
  // operation ends instead of waiting for an answer nobody can give.
  EXPECT_FALSE(context.HasError());
  EXPECT_EQ(run->CurrentState(), 4096);
  ASSERT_NE(run->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_NE(
      TextOf(run->m_StdErrorPtr.Peek()->GetMember(EATTR_PLACE_CTX_STR)).find("GetManagementError"),
      std::string::npos);
}

TEST_F(ErrorRulesTest, SkipNotesTheUsersChoiceAndCountsProgressOnlyWhenAsked) {
  for (const int32_t countOnSkip : {0, 1}) {
    OperationUnderJob run;
    Fail(run);
    run->m_bCountProgressOnSkip = countOnSkip;
    run.job->m_nTotalBytes = 1000;
    run.Start();
    run->OnUserAnswer(kAnswerSkip);
    EXPECT_EQ(run->CurrentState(), 4096);
    EXPECT_EQ(run->m_bSucceeded, 0);
    // Of the job's 1000 bytes, the skipped operation adds its progress size of 100 when the flag
    // is set and nothing otherwise.
    EXPECT_EQ(run.job->m_nDoneBytes, countOnSkip ? 100u : 0u);
    ASSERT_FALSE(run.host->lines.empty());
    EXPECT_EQ(run.host->lines.back().severity, 3000);
    const std::string note = GetLocText2(CID("msg_error_skip_action"),
                                         GetLocText(CID("user_action")), "cannot read a.txt");
    EXPECT_EQ(run.host->lines.back().text.rfind(note, 0), 0u);
  }
}

TEST_F(ErrorRulesTest, AnOperationWithoutJobAsksWithRetryOnlyAndRetryRunsAgain) {
  OperationUnderJob run;
  Fail(run);
  run->runs = {kFailure, {}};
  CTTPtr<CSlnWChildMap> parent = qv::test::NewNode<CSlnWChildMap>();
  run->m_DaMethodOnFinishedNotify.SetNull();  // the plain parent answers no notice
  parent->ActivateChildSolution(CID("operation"), CSPtr(run.operation.Peek()));
  run->SetTargetState(4096);
  // Without a job there are no rules to look up, so the operation asks at once, offers no skip and
  // schedules nothing.
  EXPECT_EQ(Buttons(run.operation.Peek()), kRetryOnly);
  EXPECT_EQ(m_pScheduler->EntryCount(), 0u);
  run->OnUserAnswer(kAnswerRetry);
  EXPECT_EQ(run->CurrentState(), 4096);
  // The successful second run also drops the record that the first failure left behind.
  EXPECT_EQ(run->m_StdErrorPtr.Peek(), nullptr);
}

TEST_F(ErrorRulesTest, WarningRulesByKindAndRunKind) {
  OperationUnderJob run;
  const int32_t manual[] = {1, 2, 1, 1};
  const int32_t automatic[] = {2, 2, 2, 2};
  for (int32_t kind = 0; kind < 4; ++kind) {
    // A null value stands for a run the user started, the value 1 for an automatic one. Kind 1 is
    // the one row where both runs give the same mode.
    run.job->m_DaDoingAutoSync = DaValue();
    EXPECT_EQ(GetManagementWarningMode(run.job.Peek(), kind), manual[kind]) << kind;
    run.job->m_DaDoingAutoSync = DaValue(1);
    EXPECT_EQ(GetManagementWarningMode(run.job.Peek(), kind), automatic[kind]) << kind;
  }
  // Kinds run from 0 to 3, so 4 is the first without a rule and yields null. A missing job gives
  // mode 0 instead of a crash.
  EXPECT_EQ(GetManagementWarning(run.job.Peek(), 4).Peek(), nullptr);
  EXPECT_EQ(GetManagementWarningMode(nullptr, 0), 0);
}

}  // namespace
