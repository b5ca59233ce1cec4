// The set of jobs a command line or the session's end asked to run: when the
// application ends after them and when it stays open; and opening windows by
// class key.
#include <gtest/gtest.h>

#include <vector>

#include "engine/collection/ApplicationHelpers.h"
#include "engine/collection/CollectionAssociation.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Invoke.h"
#include "messages/UserMessage.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/JobTriggerFixture.h"
#include "tests/support/LoopRunner.h"

namespace {

// The application's end, as the collection reaches it.
class CFakeExit : public CStdFunc {
  // Stands in for the real end of the application: the set invokes M_ExitApplication on its finish
  // target, and this object only counts the calls.
  QV_DECLARE_CLASS(CFakeExit, CStdFunc)
 public:
  void MExitApplication(DaValueList&, DaValueList&) { ++exits; }
  int exits = 0;
};

// An end object that, while it is destroyed, tells the set its last job stopped.
class CDyingExit : public CFakeExit {
  QV_DECLARE_CLASS(CDyingExit, CFakeExit)
 public:
  // Sends the set the same stop message a job would send, at the moment this object is going away.
  // If the set then invoked its finish target, it would call into a half-destroyed object. Without
  // a set and a job nothing is sent.
  void PreDestruct() override {
    if (set && job) {
      DaValueList in{PR_Sender, DaValue::Strong(job), M_OnAssocStoped}, out;
      Invoke(set, in, out);
    }
    CFakeExit::PreDestruct();
  }
  CFunc* set = nullptr;
  CFunc* job = nullptr;
  // Static because the object is gone by the time the test reads the count.
  static int s_exits;
  void MExitApplication(DaValueList&, DaValueList&) { ++s_exits; }
};
int CDyingExit::s_exits = 0;

class CRecordingWindow : public CWindowObject {
  QV_DECLARE_CLASS(CRecordingWindow, CWindowObject)
 public:
  void CreateCWnd() override { ++s_created; }
  void BringCWndToTop() override { ++s_broughtToTop; }
  // Static because the window is created from its class key, so the test has no pointer to the
  // instance.
  static int s_created, s_broughtToTop;
};
int CRecordingWindow::s_created = 0;
int CRecordingWindow::s_broughtToTop = 0;

}  // namespace

// Registration ties the method name ExitApplication to MExitApplication, which is how a call by ID
// finds it. CDyingExit registers its own, so that its calls land in the static counter.
QV_REGISTER_CLASS(CFakeExit)
QV_REGISTER_METHOD(CFakeExit, ExitApplication)
QV_REGISTER_CLASS(CDyingExit)
QV_REGISTER_METHOD(CDyingExit, ExitApplication)
QV_REGISTER_CLASS(CRecordingWindow)

namespace {

using qv::test::TriggerFixture;

// Two jobs of one profile in a fresh set.
struct TwoJobs {
  TwoJobs() : set(MakeNewObject<CCollectionAssociation>()), exit(MakeNewObject<CFakeExit>()) {}
  CSlnDoAssocSync* first() { return one.job.Peek(); }
  CSlnDoAssocSync* second() { return two.job.Peek(); }
  // Fires the stop event by hand, so a test decides when and in which order the jobs end.
  void Stopped(CSlnDoAssocSync* job) { job->FireEventByKey(M_OnAssocStoped); }
  // An important message: the job shows it.
  void ShowMessage(CSlnDoAssocSync* job, int32_t severity) {
    CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
    message->m_Severity = severity;
    job->AddUserMessage(CSPtr(message.Peek()), 0);
  }

  TriggerFixture one, two;
  CTTPtr<CCollectionAssociation> set;
  CTTPtr<CFakeExit> exit;
};

TEST(CollectionAssociation, AJobIsAddedOnceWithItsFirstAction) {
  TwoJobs jobs;
  EXPECT_TRUE(jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise));
  // The second call returns false and its kStop is dropped: the job keeps the action it was added
  // with.
  EXPECT_FALSE(jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kStop));
  EXPECT_EQ(jobs.set->m_spAssocActions->Lookup(DaValue::Strong(jobs.first()))->GetInt(),
            CCollectionAssociation::kSynchronise);
}

TEST(CollectionAssociation, WithEAJobShowingMessagesIsStoppedAndTheApplicationEnds) {
  TwoJobs jobs;
  jobs.set->RequestExitWhenFinished(true, CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.set->m_nStopOnMessages, 2);
  EXPECT_EQ(jobs.set->m_nExitWhenFinished, 1);
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
  jobs.set->AddAssociation(jobs.second(), CCollectionAssociation::kSynchronise);
  jobs.set->StartActions();
  EXPECT_EQ(jobs.one.AutoRuns(), 1u);
  EXPECT_EQ(jobs.two.AutoRuns(), 1u);
  // Start commands are cleared here so that the comparison below sees only what the message
  // caused.
  jobs.one.job->commands.clear();
  // The message makes the set send a stop command, but the job is still waited for. The second
  // job's stop therefore leaves the count at 0, and the end comes with the first job's own stop
  // event.
  jobs.ShowMessage(jobs.first(), 6000);
  EXPECT_EQ(jobs.one.job->commands, std::vector<CID>{COMMAND_STOP});
  jobs.Stopped(jobs.second());
  EXPECT_EQ(jobs.exit->exits, 0);
  jobs.Stopped(jobs.first());
  EXPECT_EQ(jobs.exit->exits, 1);
  // A later stop of a job no longer in the set ends nothing again.
  jobs.Stopped(jobs.first());
  EXPECT_EQ(jobs.exit->exits, 1);
}

TEST(CollectionAssociation, AJobWhoseFoldersAreNotAllSetCountsAsStoppedAtOnce) {
  TwoJobs jobs;
  jobs.set->RequestExitWhenFinished(true, CSPtr(jobs.exit.Peek()));
  // The attribute has to be set before StartActions, which is where the set decides that this job
  // will not run.
  jobs.first()->SetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree, 1);
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
  jobs.set->AddAssociation(jobs.second(), CCollectionAssociation::kSynchronise);
  jobs.set->StartActions();
  // The job that can run is waited for; the other would never report a stop.
  EXPECT_EQ(jobs.exit->exits, 0);
  jobs.Stopped(jobs.second());
  EXPECT_EQ(jobs.exit->exits, 1);
}

// An analysis keeps its sessions open when it has ended: the set stops the
// job then, once the loop turns, and the job's stop ends the set.
TEST(CollectionAssociation, AnAnalysisIsStoppedOnceItHasEndedAndItsStopEndsTheSet) {
  TwoJobs jobs;
  jobs.set->RequestExitWhenFinished(true, CSPtr(jobs.exit.Peek()));
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kAnalyse);
  jobs.one.job->commands.clear();
  jobs.set->StartActions();
  // Asserted rather than expected, because front() on an empty vector is undefined.
  ASSERT_FALSE(jobs.one.job->commands.empty());
  EXPECT_EQ(jobs.one.job->commands.front(), COMMAND_ANALYZE);
  // Sets the attribute on the job, then passes the change to the set as a message. The set puts
  // off its stop command until the loop turns, so the deferred calls are served before the caller
  // checks anything.
  const auto analysing = [&](int32_t value) {
    jobs.first()->SetStatusAttribute(CSlnDoAssocSync::kAttributeAnalysing, value);
    DaValueList in{PR_Def,       DaValue(CSlnDoAssocSync::kAttributeAnalysing),
                   PR_Sender,    DaValue::Strong(jobs.first()),
                   M_OnStatusAttributeChanged},
        out;
    Invoke(jobs.set.Peek(), in, out);
    ServeDeferredCalls();
  };
  jobs.one.job->commands.clear();
  // Not analysing before the analysis has begun is no end of it.
  analysing(0);
  analysing(1);
  EXPECT_TRUE(jobs.one.job->commands.empty());
  EXPECT_EQ(jobs.exit->exits, 0);
  // Only this change from 1 to 0 is the end of the analysis; the 0 sent earlier came before any 1
  // and was ignored.
  analysing(0);
  EXPECT_EQ(jobs.one.job->commands, std::vector<CID>{COMMAND_STOP});
  // The job had no session to close: its stop was its end.
  EXPECT_EQ(jobs.exit->exits, 1);
}

TEST(CollectionAssociation, WithEsAJobShowingMessagesKeepsTheApplicationOpen) {
  TwoJobs jobs;
  // With false the set does not stop a job that shows messages, so m_nStopOnMessages is 0 where
  // the other form sets 2.
  jobs.set->RequestExitWhenFinished(false, CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.set->m_nStopOnMessages, 0);
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
  jobs.set->AddAssociation(jobs.second(), CCollectionAssociation::kSynchronise);
  jobs.set->StartActions();
  jobs.Stopped(jobs.second());
  jobs.one.job->commands.clear();
  // The message sends no stop command but drops the finish target. The first job's later stop,
  // although it is the last one, then has nothing to invoke and the count stays 0.
  jobs.ShowMessage(jobs.first(), 6000);
  EXPECT_TRUE(jobs.one.job->commands.empty());
  EXPECT_EQ(jobs.set->m_spFinishTarget.Get(), nullptr);
  jobs.Stopped(jobs.first());
  EXPECT_EQ(jobs.exit->exits, 0);
  // The request holds for later command lines: the same words install nothing.
  jobs.set->RequestExitWhenFinished(false, CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.set->m_spFinishTarget.Get(), nullptr);
  // A different request is taken as new: going from false to true installs the target again.
  jobs.set->RequestExitWhenFinished(true, CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.set->m_spFinishTarget.Get(), jobs.exit.Peek());
}

TEST(CollectionAssociation, TheSessionsEndRunsOrStopsTheReadyJobsThenEnds) {
  TwoJobs jobs;
  // This setting marks the first job to be run at the session's end, while the message on the
  // second one marks it to be stopped.
  jobs.one.Settings().before_log_out_scheduler->SetIntValue(1);
  jobs.ShowMessage(jobs.second(), 6000);
  // The set collects the jobs of the one profile it is given, so the second job has to be added to
  // the first one's profile.
  jobs.one.profile->AddTail(DaValue(jobs.two.job));
  jobs.two.job->commands.clear();
  jobs.set->CollectForSessionEnd(*jobs.one.profile.Peek(), CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.one.AutoRuns(), 1u);
  // The job with messages had nothing to close: it counts as stopped at once.
  EXPECT_EQ(jobs.two.job->commands, std::vector<CID>{COMMAND_STOP});
  // The first job is still running, so the end waits for its stop even though the second job is
  // already counted.
  EXPECT_EQ(jobs.exit->exits, 0);
  jobs.Stopped(jobs.first());
  EXPECT_EQ(jobs.exit->exits, 1);
}

TEST(CollectionAssociation, ASessionEndWithNothingToWaitForEndsAtOnce) {
  TwoJobs jobs;
  // Neither job is set to run at the session's end and neither shows messages. Nothing would ever
  // report a stop, so the end has to come from within this call.
  jobs.set->CollectForSessionEnd(*jobs.one.profile.Peek(), CSPtr(jobs.exit.Peek()));
  EXPECT_EQ(jobs.one.AutoRuns(), 0u);
  EXPECT_EQ(jobs.exit->exits, 1);
}

TEST(CollectionAssociation, AFinishTargetBeingDestroyedIsNotInvoked) {
  TwoJobs jobs;
  CDyingExit::s_exits = 0;
  {
    CTTPtr<CDyingExit> dying = MakeNewObject<CDyingExit>();
    dying->set = jobs.set.Peek();
    dying->job = jobs.first();
    jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
    jobs.set->StartActions();
    // Target and method are set directly, after the start, so that the set is complete and waiting
    // for just the one job.
    jobs.set->m_spFinishTarget = CSPtr(dying.Peek());
    jobs.set->m_cidFinishMethod = M_ExitApplication;
  }
  // Whether the object goes with the block or with this release, its PreDestruct reports the set's
  // only job as stopped. The count must stay 0 in either case.
  jobs.set->m_spFinishTarget.Release();
  EXPECT_EQ(CDyingExit::s_exits, 0);
}

TEST(CollectionAssociation, StopAllStopsWhatIsNotStoppingAlready) {
  TwoJobs jobs;
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
  jobs.set->AddAssociation(jobs.second(), CCollectionAssociation::kStop);
  // Both lists are emptied so that only the commands sent by StopAll are compared.
  jobs.one.job->commands.clear();
  jobs.two.job->commands.clear();
  jobs.set->StopAll();
  EXPECT_EQ(jobs.one.job->commands, std::vector<CID>{COMMAND_STOP});
  // The second job was added with kStop, so it counts as stopping already and gets no further
  // command.
  EXPECT_TRUE(jobs.two.job->commands.empty());
}

TEST(CollectionAssociation, ItsHandlersCheckTheirParameters) {
  TwoJobs jobs;
  CSlnDoAssocSync* stranger = jobs.second();
  jobs.set->AddAssociation(jobs.first(), CCollectionAssociation::kSynchronise);
  const CID changed("M_OnStatusAttributeChanged");
  // Index 12 comes from a job outside the set and still passes silently, so an index above 7 is
  // dropped before its sender is checked. Index 3 from the same job is an error in the list below.
  // A missing parameter is reported by its name, and that is the only error.
  const struct {
    const char* name;
    DaValueList call;
    std::vector<std::string> errors;
  } cases[] = {
      {"a job of the set", {PR_Def, 3, PR_Sender, DaValue::Strong(jobs.first()), changed}, {}},
      {"above 7", {PR_Def, 12, PR_Sender, DaValue::Strong(stranger), changed}, {}},
      {"no index",
       {PR_Sender, DaValue::Strong(jobs.first()), changed},
       {"PR_Def parameter is not supplied"}},
      {"no job", {PR_Def, 3, changed}, {"PR_Sender parameter is not supplied"}},
      {"no stop sender", {M_OnAssocStoped}, {"PR_Sender parameter is not supplied"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedErrorContext context;
    DaValueList in = c.call, out;
    Invoke(jobs.set.Peek(), in, out);
    EXPECT_EQ(context.ErrorTexts(), c.errors);
  }
  // Three kinds of wrong value: a sender that is not in the set, an index that is an ID and not a
  // number, and a sender passed as a weak reference instead of a strong one. Each is reported
  // under the handler's name.
  for (const DaValueList& wrong :
       {DaValueList{PR_Def, 3, PR_Sender, DaValue::Strong(stranger), changed},
        DaValueList{PR_Def, CID("three"), PR_Sender, DaValue::Strong(jobs.first()), changed},
        DaValueList{PR_Def, 3, PR_Sender, DaValue::Weak(jobs.first()), changed}}) {
    ScopedErrorContext context;
    DaValueList in = wrong, out;
    Invoke(jobs.set.Peek(), in, out);
    EXPECT_TRUE(
        HasErrorText(context.ErrorTexts(), "CCollectionAssociation::MOnStatusAttributeChanged"));
  }
}

TEST(ApplicationHelpers, TheWindowOfAClassIsMadeOnceAndBroughtToTheFront) {
  // The counters are static and keep their values between tests, so they start from 0 here.
  CRecordingWindow::s_created = CRecordingWindow::s_broughtToTop = 0;
  ScopedErrorContext context;
  EXPECT_TRUE(CreateAndShowSpecifiedWindow(CRecordingWindow::ClassKey()));
  // The second call finds the window the first one made. Both bring it to the front, which gives
  // one creation and two calls to the top.
  EXPECT_TRUE(CreateAndShowSpecifiedWindow(CRecordingWindow::ClassKey()));
  EXPECT_EQ(CRecordingWindow::s_created, 1);
  EXPECT_EQ(CRecordingWindow::s_broughtToTop, 2);
  // The window is kept as a global object under its class key. Clearing the entry lets a later
  // call start without it.
  SetGlobalObject(CRecordingWindow::ClassKey(), DaValue());
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  ScopedErrorContext failing;
  EXPECT_FALSE(CreateAndShowSpecifiedWindow(NullCID));
  EXPECT_TRUE(HasErrorText(failing.ErrorTexts(), "CreateAndShowSpecifiedWindow"));
}

TEST(ApplicationHelpers, BeforeTheSolutionRootThereIsNoProfileRunner) {
  ScopedErrorContext context;
  EXPECT_FALSE(GetSlnDoProfileSync().IsObject());
  // Checked before the next call, because both share one context: asking for the runner is silent,
  // while asking for the pause state reports an error and answers false.
  EXPECT_FALSE(context.HasError());
  EXPECT_FALSE(GetBackgroundThreadPauseState());
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "GetBackgroundThreadPauseState"));
}

}  // namespace
