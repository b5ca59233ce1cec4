// The solution root and its fixed nodes: building and tearing down the tree,
// the lookups per node, the settings node after the stop, and pausing
// background work on a real pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "engine/solution/VersionCheck.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "platform/Event.h"
#include "tests/engine/OperationTestSupport.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/engine/solution/SolutionTestSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchHome.h"

namespace {

using qv::test::OperationUnderJob;

// Asks one node by its lookup method and gives null when nobody answered, so tests can compare the
// result directly with an expected node.
CFunc* Lookup(CFunc* node, const CID& classKey) {
  return InvokeGet1(node, M_SolutionTreeLookup, classKey).GetPtr();
}

// The cast is unchecked, so the key must belong to a CSlnBase child. A missing child comes back as
// null.
CSlnBase* Child(CSlnBase* node, const CID& key) {
  return static_cast<CSlnBase*>(node->GetChildSolution(key).Get());
}

// Creates a root that is not started yet; each test starts it itself. The accessors walk down from
// the root on every call, so they show the current tree, and those below BecomeHappy may be used
// only while that node exists.
class SolutionRootTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to come before a start, because the start creates the settings node and the profile
    // runner by class key.
    qv::test::RegisterStandInNodes();
    m_Root = CTTPtr<CSlnRoot>(CreateObjectByClassKey(CSlnRoot::ClassKey()));
    ASSERT_NE(m_Root.Peek(), nullptr);
  }
  CSlnBase* BecomeHappy() { return Child(m_Root.Peek(), C_CSlnBecomeHappy); }
  CSlnBase* DoWhatTheyWant() { return Child(BecomeHappy(), C_CSlnDoWhatTheyWant); }
  CSlnBase* SynchronizeAll() { return Child(DoWhatTheyWant(), C_CSlnSynchronizeAll); }

  // Declared ahead of the root, so the scratch home and the profile surroundings are still there
  // when the root is destroyed.
  qv::test::ScratchHome m_Home;
  qv::test::ProfileSurroundings m_ProfileSurroundings;
  CTTPtr<CSlnRoot> m_Root;
};

TEST_F(SolutionRootTest, StartBuildsTheFixedNodesIdle) {
  ScopedErrorContext context;
  InvokeNoParams(m_Root.Peek(), M_StartSolvingProcess);
  EXPECT_FALSE(context.HasError());
  ASSERT_NE(BecomeHappy(), nullptr);
  // All four fixed nodes must stand at 256 after the start, and the key in the message tells which
  // one does not.
  for (CSlnBase* node : {BecomeHappy(), DoWhatTheyWant(), SynchronizeAll(),
                         Child(BecomeHappy(), C_CSlnUpgradeTheirSoftware)})
    EXPECT_EQ(node->CurrentState(), 256) << node->GetClassKey().ToString();
  EXPECT_NE(Child(SynchronizeAll(), C_CSlnDoProfileSync), nullptr);
  EXPECT_NE(m_Root->m_spSlnAppSettings.Get(), nullptr);
  EXPECT_NE(m_Root->GetSlnAppSettings().Peek(), nullptr);
  EXPECT_EQ(m_Root->m_bStopping, 0);
}

TEST_F(SolutionRootTest, TheLookupsOfEachNode) {
  ScopedErrorContext context;
  InvokeNoParams(m_Root.Peek(), M_StartSolvingProcess);
  CFunc* runner = Child(SynchronizeAll(), C_CSlnDoProfileSync);
  CFunc* settingsNode = Child(BecomeHappy(), C_CSlnAppSettings);
  // The profile runner takes two steps from the root.
  EXPECT_EQ(Lookup(m_Root.Peek(), C_CSlnDoProfileSync), nullptr);
  // The first step gives the working node, and only that node's lookup leads on to the runner.
  CFunc* work = Lookup(m_Root.Peek(), C_CSlnDoWhatTheyWant);
  EXPECT_EQ(work, DoWhatTheyWant());
  EXPECT_EQ(Lookup(work, C_CSlnDoProfileSync), runner);
  // Each fixed node runs its own handler.
  EXPECT_EQ(Lookup(SynchronizeAll(), C_CSlnDoProfileSync), runner);
  // From deep in the tree the settings and the version check are found.
  EXPECT_EQ(Lookup(runner, C_CSlnAppSettings), settingsNode);
  EXPECT_EQ(Lookup(SynchronizeAll(), C_CSlnUpgradeTheirSoftware),
            Child(BecomeHappy(), C_CSlnUpgradeTheirSoftware));
  // An unknown key climbs to the top and ends empty.
  DaValueList in{PR_Def, CID("C_CNoSuchNode"), M_SolutionTreeLookup}, out;
  // Invoked with explicit lists, so the test can look at the out list itself: it must hold no
  // object, and the failed search must not count as an error.
  Invoke(SynchronizeAll(), in, out);
  EXPECT_EQ(out.LookupByKey(PR_Def).GetPtr(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST_F(SolutionRootTest, AfterTheStopTheSettingsNodeIsStillFound) {
  InvokeNoParams(m_Root.Peek(), M_StartSolvingProcess);
  CSlnBase* fixed = BecomeHappy();
  // A strong reference keeps the node alive after the root drops it, so its state can still be
  // read below.
  const CSPtr keep(fixed);
  CFunc* settingsNode = Child(fixed, C_CSlnAppSettings);
  const CTTPtr<CAppSettings> settings = m_Root->GetSlnAppSettings();
  {
    // The context covers the stop alone, so an error reported here belongs to the teardown.
    ScopedErrorContext context;
    InvokeNoParams(m_Root.Peek(), M_StopSolvingProcess);
    EXPECT_FALSE(context.HasError());
  }
  EXPECT_EQ(m_Root->m_bStopping, 1);
  EXPECT_EQ(BecomeHappy(), nullptr);
  EXPECT_EQ(fixed->CurrentState(), 0);
  // The subtree is gone by now, so the answer comes from the root, which still hands out the same
  // node as before the stop.
  EXPECT_EQ(Lookup(m_Root.Peek(), C_CSlnAppSettings), settingsNode);
  EXPECT_EQ(m_Root->GetSlnAppSettings().Peek(), settings.Peek());
  EXPECT_EQ(Lookup(m_Root.Peek(), C_CSlnDoWhatTheyWant), nullptr);
}

TEST_F(SolutionRootTest, ASecondStartReplacesTheSubtreeAndKeepsTheSettingsNode) {
  InvokeNoParams(m_Root.Peek(), M_StartSolvingProcess);
  // The first node is kept alive on purpose: if it were freed, its successor could get the same
  // address and the comparison below would mean nothing.
  const CSPtr first(BecomeHappy());
  const CSPtr settingsNode = m_Root->m_spSlnAppSettings;
  InvokeNoParams(m_Root.Peek(), M_StartSolvingProcess);
  ASSERT_NE(BecomeHappy(), nullptr);
  EXPECT_NE(BecomeHappy(), first.Get());
  EXPECT_EQ(static_cast<CSlnBase*>(first.Get())->CurrentState(), 0);
  EXPECT_EQ(m_Root->m_spSlnAppSettings.Get(), settingsNode.Get());
}

TEST_F(SolutionRootTest, NothingStartsWhileAnErrorIsPendingAndAStopStillMarksTheRoot) {
  ScopedErrorContext context;
  // The error is pending before the start, which must then build nothing. The stop must still set
  // its mark in the same situation.
  AddGeneralError("General Error: earlier");
  DaValueList in, out;
  // Both methods are called directly, without Invoke, so the outcome shows how they themselves
  // treat the pending error.
  m_Root->MStartSolvingProcess(in, out);
  EXPECT_EQ(BecomeHappy(), nullptr);
  m_Root->MStopSolvingProcess(in, out);
  EXPECT_EQ(m_Root->m_bStopping, 1);
}

// ---- Pause and resume ----

class PauseTest : public SolutionRootTest {
 protected:
  void SetUp() override {
    SolutionRootTest::SetUp();
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    m_Probe = MakeNewObject<CCallbackProbe>();
    // Records the new state carried by each event, in order, and checks that the root is named as
    // the sender.
    m_Probe->m_OnCall = [this](DaValueList& in, DaValueList&) {
      m_Events.push_back(static_cast<int>(in.LookupByKey(PR_Def).GetInt()));
      EXPECT_EQ(in.LookupByKey(PR_Sender).GetPtr(), m_Root.Peek());
    };
    AddEventHandler(m_Root.Peek(), M_OnPauseStatusChanged, m_Probe.Peek());
  }
  void TearDown() override {
    // The order matters when a test ends early: first a body waiting on the event is let go, then
    // the pool is resumed so that body can get past its poll, and only then is the background
    // operation dropped.
    m_Release.Set();
    // The first pause test removes the background operation itself, so there may be nothing left
    // to resume.
    if (CBackgroundOperation::Find()) m_Root->ResumeBackgroundThreads();
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }
  // Serves the loop for a while without expecting anything to change.
  static void ServeAWhile() {
    // The condition never holds, so the loop is served for the full 100 milliseconds.
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  }

  CTTPtr<CCallbackProbe> m_Probe;
  std::vector<int> m_Events;
  // Manual reset keeps it set after the first Set, so a body that arrives late does not wait.
  qv::Event m_Release{qv::EventReset::kManual};
};

TEST_F(PauseTest, EachCallFiresTheEventWithTheNewState) {
  EXPECT_EQ(m_Root->IsProfilePaused(), 0);
  EXPECT_EQ(m_Root->SuspendBackgroundThreads(), 1);
  EXPECT_EQ(m_Root->SuspendBackgroundThreads(), 1);
  EXPECT_EQ(m_Root->IsProfilePaused(), 1);
  EXPECT_EQ(m_Root->ResumeBackgroundThreads(), 1);
  EXPECT_EQ(m_Root->ResumeBackgroundThreads(), 1);
  EXPECT_EQ(m_Root->IsProfilePaused(), 0);
  // Each call fires, even when the state stays as it was: two suspends and two resumes give 1, 1,
  // 0, 0.
  EXPECT_EQ(m_Events, (std::vector<int>{1, 1, 0, 0}));

  // Without a background operation: a report, 0 and no event.
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  ScopedErrorContext context;
  EXPECT_EQ(m_Root->SuspendBackgroundThreads(), 0);
  EXPECT_EQ(m_Root->IsProfilePaused(), 0);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnRoot::SuspendBackgroundThreads"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnRoot::IsProfilePaused"));
  // Still the four events from above, so the failed suspend fired none.
  EXPECT_EQ(m_Events.size(), 4u);
}

TEST_F(PauseTest, AWorkerMadeWhilePausedRunsNothingUntilResumed) {
  m_Root->SuspendBackgroundThreads();
  OperationUnderJob run;
  run.Start();
  ServeAWhile();
  EXPECT_EQ(run->completions, 0);
  // The operation has been started and stays at 4095, because its body gets no thread during the
  // pause.
  EXPECT_EQ(run->CurrentState(), 4095);
  m_Root->ResumeBackgroundThreads();
  EXPECT_TRUE(PumpUntil([&] { return run->CurrentState() == 4096; }));
}

TEST_F(PauseTest, ARunningBodyStopsAtItsNextPollAndQueuedWorkWaits) {
  OperationUnderJob running;
  OperationUnderJob queued;  // same job lane: it waits behind the running one
  queued->m_wpThreadContext.Assign(running.job->m_ThreadCriterionPtr.Peek());
  qv::Event started{qv::EventReset::kManual};
  bool passedPoll = false;
  // Runs on the worker: it reports that it has begun, waits until the pause is in force, and then
  // polls. The flag is set only if the poll lets the body go on.
  running->hook = [&](qv::test::CScriptedTask& task) {
    started.Set();
    m_Release.Wait();
    task.PollCancel();
    passedPoll = true;
  };
  running.Start();
  queued.Start();
  // A zero timeout only looks at the event, so the loop keeps being served while the body starts
  // up.
  ASSERT_TRUE(PumpUntil([&] { return started.Wait(qv::WaitTimeout(0)); }));
  m_Root->SuspendBackgroundThreads();
  // Released only after the suspend, so the poll is certain to meet the pause; the other order
  // would let the body slip through.
  m_Release.Set();
  ServeAWhile();
  EXPECT_FALSE(passedPoll);
  // The second operation was started, yet its body is still waiting in the lane behind the first.
  EXPECT_EQ(queued->starts, 1);
  EXPECT_EQ(queued->completions, 0);
  m_Root->ResumeBackgroundThreads();
  // Waiting for the second one is enough: it shares the lane, so the first has to be through
  // before it.
  EXPECT_TRUE(PumpUntil([&] { return queued->CurrentState() == 4096; }));
  EXPECT_TRUE(passedPoll);
  EXPECT_EQ(running->CurrentState(), 4096);
}

TEST_F(PauseTest, ACompletionQueuedBeforeThePauseStillArrives) {
  OperationUnderJob run;
  qv::Event finished{qv::EventReset::kManual};
  run->hook = [&](qv::test::CScriptedTask&) { finished.Set(); };
  run.Start();
  // The body ends before the loop serves its completion.
  finished.Wait();
  m_Root->SuspendBackgroundThreads();
  // There is no resume before this wait: a pause holds back bodies, not completions already on
  // their way to the loop.
  EXPECT_TRUE(PumpUntil([&] { return run->CurrentState() == 4096; }));
}

}  // namespace
