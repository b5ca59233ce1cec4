// The operation base on a real pool and loop: inline and worker runs, the
// completion of a stopping job, progress per whole percent, the handling
// note's formats, a retry after a failure, and a completion that cannot
// write its action-done line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/system/SystemTexts.h"
#include "framework/threads/BackgroundOperation.h"
#include "platform/Event.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LoopRunner.h"

namespace {

using qv::test::CScriptedOperation;
using qv::test::OperationUnderJob;
using qv::test::RecordedLine;
using qv::test::ScriptedRun;

using qv::test::kAccessDenied;

// Runs scripted operations on a real background pool. The pool object is made anew for each test,
// and the release event lets a test hold a task's body in the middle of its run.
class SystemOperationTest : public testing::Test {
 protected:
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  }
  void TearDown() override {
    // A test that leaves early on a failed assertion may still have a worker blocked in its hook.
    // Setting the event first lets that worker go on before the pool object is dropped.
    m_Release.Set();
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  // Accepts the done state alone. An operation that stops at a question stays at 4095 and makes
  // this fail, which is why the retry test first waits for its completion count.
  static bool Finishes(OperationUnderJob<>& run) {
    return PumpUntil([&] { return run->CurrentState() == 4096; });
  }

  // Manual reset keeps the event set, so a body that reaches its wait after the release passes
  // straight through.
  qv::Event m_Release{qv::EventReset::kManual};
};

TEST_F(SystemOperationTest, InlineAndWorkerRunsEndDoneWithActivityAndActionDoneLines) {
  for (const bool inlineRun : {true, false}) {
    SCOPED_TRACE(inlineRun ? "inline" : "worker");
    OperationUnderJob run;
    run->m_bRunInline = inlineRun ? 1 : 0;
    run->m_bLogActionDone = 1;
    run->writesActionDone = true;
    std::thread::id bodyThread;
    // The body notes the thread it runs on. The test reads the note after the operation has
    // finished, so the two threads do not touch it at the same time.
    run->hook = [&](qv::test::CScriptedTask&) { bodyThread = std::this_thread::get_id(); };
    ScopedErrorContext context;
    run.Start();
    ASSERT_TRUE(Finishes(run));
    // Inline the two thread IDs must be equal, on a worker they must differ; comparing the result
    // with the flag checks both.
    EXPECT_EQ(bodyThread == std::this_thread::get_id(), inlineRun);
    EXPECT_FALSE(context.HasError());
    EXPECT_EQ(run->m_StdErrorPtr.Peek(), nullptr);
    EXPECT_EQ(run->m_bSucceeded, 1);
    // A finished operation keeps neither its task nor its activity message.
    EXPECT_EQ(run->m_ThreadTaskFuncPtr.Peek(), nullptr);
    EXPECT_EQ(run->m_spActivityMessage.Peek(), nullptr);
    ASSERT_EQ(run.host->lines.size(), 2u);
    EXPECT_EQ(run.host->lines[0].text, "working on a.txt");
    EXPECT_EQ(run.host->lines[0].severity, 1000);
    EXPECT_EQ(run.host->lines[1].text, "a.txt read");
    EXPECT_EQ(run.host->lines[1].severity, 2000);
    EXPECT_EQ(run.host->finished, (std::vector<CFunc*>{run.operation.Peek()}));
  }
}

TEST_F(SystemOperationTest, ACompletionWhileTheJobStopsOnlyEndsTheOperation) {
  OperationUnderJob run;
  run->m_bLogActionDone = 1;
  run->writesActionDone = true;
  // The task is scripted to fail, yet the checks below expect no error record and the success flag
  // still set: a result that arrives during a stop is not evaluated.
  run->runs = {{kAccessDenied, "denied", "rfo::open"}};
  qv::Event started{qv::EventReset::kManual};
  // The body signals that it runs and then blocks, which keeps the operation in flight until the
  // stop command has been given.
  run->hook = [&](qv::test::CScriptedTask&) {
    started.Set();
    m_Release.Wait();
  };
  ScopedErrorContext context;
  run.Start();
  // A wait of zero only polls, so the loop goes on pumping until the worker is inside its body.
  ASSERT_TRUE(PumpUntil([&] { return started.Wait(qv::WaitTimeout(0)); }));
  // The stop must come before the release. The other way round, the completion could arrive first
  // and be handled as an ordinary failure with a question.
  Invoke1(run.job.Peek(), M_SetUserCommand, PR_Def, COMMAND_STOP);
  m_Release.Set();
  ASSERT_TRUE(Finishes(run));
  EXPECT_EQ(run->stopped, 1);
  EXPECT_EQ(run->completions, 0);
  EXPECT_EQ(run->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_EQ(run->m_bSucceeded, 1);
  ASSERT_EQ(run.host->lines.size(), 1u);  // the activity only
  EXPECT_FALSE(context.HasError());
}

TEST_F(SystemOperationTest, ProgressEventsComeOncePerWholePercentUpToTheCap) {
  // With a total of 200, four steps of 1 reach 0.5, 1, 1.5 and 2 percent, so two events fire. With
  // 100, the steps 50, 100 and 50 give 50 percent, then the cap at 100, then nothing new: two
  // again. A total of 0 has no percentage, and a job already at 120 of 100 is past the cap.
  const struct {
    uint64_t total;
    uint64_t doneBefore;
    std::vector<uint64_t> steps;
    int events;
  } cases[] = {
      {0, 0, {1, 1000, 5}, 0}, {200, 0, {1, 1, 1, 1}, 2}, {100, 0, {50, 100, 50}, 2},
      {100, 120, {10}, 0},     {1000, 0, {9, 1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    OperationUnderJob run;
    // The operation is never started here, so it is registered with its host by hand; it finds its
    // job through that parent.
    run.host->ActivateChildSolution(CID("operation"), CSPtr(run.operation.Peek()));
    run.job->m_nTotalBytes = c.total;
    run.job->m_nDoneBytes = c.doneBefore;
    CTTPtr<CCallbackProbe> probe = MakeNewObject<CCallbackProbe>();
    AddEventHandler(run.job.Peek(), M_OnProgressStateChanged, probe.Peek());
    uint64_t sum = c.doneBefore;
    for (const uint64_t step : c.steps) {
      run->AddProgressBytes(step);
      sum += step;
    }
    EXPECT_EQ(probe->m_nCalls, c.events);
    // The cap applies to the events and not to the count: the third case ends at 200 done bytes of
    // a total of 100.
    EXPECT_EQ(run.job->m_nDoneBytes, sum);
  }
  // Without a job nothing is counted and nothing fires.
  CTTPtr<CScriptedOperation> alone = qv::test::NewNode<CScriptedOperation>();
  alone->AddProgressBytes(10);
}

TEST_F(SystemOperationTest, TheHandlingNoteOfAFailedTaskTellsWhatFailedAndWhere) {
  // The note takes the task's own text with the code in hex if there is one. Without a text,
  // 0x80070002 carries system error 2 and gets the system's wording, while E_FAIL carries no
  // system error and leaves just the place.
  const struct {
    ScriptedRun run;
    std::string line;
  } cases[] = {
      {{kAccessDenied, "denied by the server", "rfo::open"},
       "skipped, denied by the server(80070005), rfo::open"},
      {{qv::E_FILE_NOT_FOUND, nullptr, "rfo::open"},
       "skipped, " + FormatSystemErrorText(2, false) + ", rfo::open"},
      {{qv::E_FAIL, nullptr, "s3::put"}, "skipped, s3::put"},
  };
  for (const auto& c : cases) {
    OperationUnderJob run;
    run.host->ActivateChildSolution(CID("operation"), CSPtr(run.operation.Peek()));
    run->m_bLogActionDone = 1;
    // The task is run directly on the test's thread, so the note is checked apart from scheduling
    // and completion.
    qv::test::CScriptedTask task(c.run, {});
    task.Run();
    EXPECT_TRUE(run->AddErrorLogLine(task, "skipped"));
    ASSERT_EQ(run.host->lines.size(), 1u);
    EXPECT_EQ(run.host->lines[0].text, c.line);
    EXPECT_EQ(run.host->lines[0].severity, 3000);
    EXPECT_EQ(run->m_bLogActionDone, 0);  // the note took the action-done line's place
  }
}

TEST_F(SystemOperationTest, ARetryThatSucceedsEndsWithNoErrorAndNoQuestion) {
  OperationUnderJob run;  // the default rule asks
  // One entry per run: the first fails and the second, left empty, succeeds.
  run->runs = {{kAccessDenied, "denied", "rfo::open"}, {}};
  ScopedErrorContext context;
  run.Start();
  // Waits for the first completion and not for the end, since the operation now stands at its
  // question in state 4095.
  ASSERT_TRUE(PumpUntil([&] { return run->completions == 1; }));
  EXPECT_EQ(run->CurrentState(), 4095);
  ASSERT_NE(run->m_StdErrorPtr.Peek(), nullptr);
  ASSERT_NE(run->QuestionMessage().Peek(), nullptr);
  // The answer starts the task a second time; the success has to clear both the error record and
  // the question left by the first run.
  run->OnUserAnswer(kAnswerRetry);
  ASSERT_TRUE(Finishes(run));
  EXPECT_EQ(run->starts, 2);
  EXPECT_EQ(run->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_EQ(run->QuestionMessage().Peek(), nullptr);
  EXPECT_EQ(run->m_bSucceeded, 1);
  EXPECT_FALSE(context.HasError());
}

TEST_F(SystemOperationTest, AnActionDoneLineThatCannotBeWrittenEndsTheOperationWithItsError) {
  OperationUnderJob run;
  run->m_bRunInline = 1;
  run->m_bLogActionDone = 1;
  run->writesActionDone = true;
  // With its text empty the action-done line cannot be written, although the task itself succeeds.
  run->actionDone.clear();
  ScopedErrorContext context;
  run.Start();
  // The run is inline, so the operation has already ended when Start returns and nothing needs
  // pumping.
  EXPECT_EQ(run->CurrentState(), 4096);
  EXPECT_EQ(run->completions, 0);
  ASSERT_NE(run->m_StdErrorPtr.Peek(), nullptr);
  EXPECT_NE(TextOf(run->m_StdErrorPtr.Peek()->GetMember(EATTR_PLACE_CTX_STR))
                .find("CSlnSystemOperation::MOnAfterThreadTaskFinished"),
            std::string::npos);
  EXPECT_FALSE(context.HasError());  // the operation keeps it
  // The host is told of the end exactly once even though the completion failed, so it does not
  // wait for this operation.
  EXPECT_EQ(run.host->finished.size(), 1u);
}

TEST_F(SystemOperationTest, WithoutAThreadCriterionTheTaskIsNotQueuedAndTheOperationWaits) {
  OperationUnderJob run;
  // Takes away what the scheduling needs to choose a thread, so the failure comes before any task
  // is queued.
  run->m_wpThreadContext.Release();
  ScopedErrorContext context;
  run.Start();
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnSystemOperation::ScheduleThreadTask"));
  // No task was queued, so no completion will come to move the state on.
  EXPECT_EQ(run->CurrentState(), 4095);
  EXPECT_EQ(run->completions, 0);
}

TEST_F(SystemOperationTest, TheJobIsFoundThroughARegisteredParentOnly) {
  OperationUnderJob run;
  run.host->ActivateChildSolution(CID("operation"), CSPtr(run.operation.Peek()));
  EXPECT_EQ(run->GetAssocSync().Peek(), run.job.Peek());
  // A parent of a class that works for no job, and no parent at all.
  CTTPtr<CSlnWChildMap> plain = qv::test::NewNode<CSlnWChildMap>();
  // Activating the operation under the plain map makes that map its parent in place of the host,
  // and the lookup no longer reaches the job.
  plain->ActivateChildSolution(CID("operation"), CSPtr(run.operation.Peek()));
  EXPECT_EQ(run->GetAssocSync().Peek(), nullptr);
  plain->RemoveChildSolution(CID("operation"));
  EXPECT_EQ(run->GetAssocSync().Peek(), nullptr);
}

}  // namespace
