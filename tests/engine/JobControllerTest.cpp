// The job controller with fake item controllers and a fake stage logic: the
// condition counters, the commands and when each is available, the stop with
// sessions closing at once and asynchronously, names, progress, statistics,
// the find criterion and the removable-drive test.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/controller/ConditionCounters.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "platform/Guid.h"
#include "settings/model/JobOptionTable.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/OptionNode.h"
#include "storage/locations/DeviceRecords.h"
#include "storage/locations/DriveLegs.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedBackgroundOperation.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/TraceTestSupport.h"

namespace {

// A job whose stage logic is a recorder and whose folders' sessions close as
// the test says: 0 nothing to close, 2 asynchronously.
class CFakeRunJob : public CSlnDoAssocSync {
  // The tests read and write its fields directly. An override only records what it was asked and
  // answers what the test has set, so the job's own command and counter code runs unchanged around
  // it.
  QV_DECLARE_CLASS(CFakeRunJob, CSlnDoAssocSync)
 public:
  // One call of the stage logic: the counter's index, the value last accepted for it and the value
  // now. The defaulted comparison lets a test check whole sequences at once.
  struct Change {
    int index;
    uint64_t previous, current;
    bool operator==(const Change&) const = default;
  };
  // The change is recorded before the answer is decided, so a declined offer shows up in `changes`
  // as well.
  bool OnConditionCounterChanged(int index, uint64_t previous, uint64_t current) override {
    changes.push_back({index, previous, current});
    // `declined++` is reached only when the index matches. The first offer of that index compares
    // 0 > 0 and is refused, the second compares 1 > 0 and is accepted; other indexes are accepted
    // at once.
    return !declineIndex || *declineIndex != index || declined++ > 0;
  }
  // Counts every request, including the one a new run makes before it starts. With 2 it leaves one
  // entry among the open session trees, and a test ends the wait by handing `openTree` to
  // CloseSessionForTreeCharacteristic.
  int CloseTreeSessions(CFunc*) override {
    ++closes;
    if (closing == 2) {
      openTree = CreateObjectByClassKey(CUnivMap::ClassKey());
      if (!m_OpenSessionTreesPtr.Peek())
        m_OpenSessionTreesPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
      // The entry is keyed by the tree object itself, the same pointer that the test later reports
      // as closed.
      m_OpenSessionTreesPtr->LSet(DaValue(openTree), DaValue(openTree));
    }
    return closing;
  }

  std::vector<Change> changes;
  std::optional<int> declineIndex;
  int declined = 0;
  int closing = 0;
  int closes = 0;
  CSPtr openTree;
};

// An item controller that reaches every target in one step.
class CInstantItem : public CSlnDoItemSync {
  QV_DECLARE_CLASS(CInstantItem, CSlnDoItemSync)
 public:
  // The state changes inside the call, with no background work, so a test can check the job's
  // counters right after SetTargetState or an activation.
  void ContinueToTargetState() override { SetCurrentState(m_TargetState); }
};

// An item controller that reports its concrete trees.
class CFakeItem : public CSlnDoItemSync {
  QV_DECLARE_CLASS(CFakeItem, CSlnDoItemSync)
 public:
  // When it answers false, both output arguments stay as they were. The progress test relies on
  // this to see that the caller's percentage is left alone.
  bool GetConcreteTreeCounts(uint32_t& trees, uint32_t& loaded) override {
    if (!hasTrees) return false;
    trees = treeCount;
    loaded = loadedCount;
    return true;
  }
  bool hasTrees = true;
  uint32_t treeCount = 0, loadedCount = 0;
};

}  // namespace

QV_REGISTER_CLASS(CFakeRunJob)
QV_REGISTER_CLASS(CFakeItem)
QV_REGISTER_CLASS(CInstantItem)

namespace {

using qv::test::StringValue;
using namespace qv::job;

using qv::test::ScopedBackgroundOperation;

// A profile runner holding the job in its document, the job below it and active.
struct JobInProfile {
  // Builds an active, idle job with `superTrees` folders of one tree each. The folders and
  // settings are in place before the activation, which already works on them. Two folders are the
  // default; removing one needs at least three.
  explicit JobInProfile(int superTrees = 2) {
    runner = MakeNewObject<CSlnDoProfileSync>();
    profile = MakeNewObject<CSyncProfileDoc>();
    runner->SetProfileDoc(profile.Peek());
    job = MakeNewObject<CFakeRunJob>();
    CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
    for (int i = 0; i < superTrees; ++i) {
      CTTPtr<CSyncSuperTreeDoc> superTree = MakeNewObject<CSyncSuperTreeDoc>();
      superTree->AddTail(DaValue(MakeNewObject<CSyncTreeDoc>()));
      folders->AddTail(DaValue(superTree));
    }
    // Replaces the whole folder list of the new job, so the count is exactly `superTrees`.
    job->m_SuperTreesPtr = folders;
    // No notification program: the application's root is not here.
    job->m_Settings->Use_global_action->SetIntValue(0);
    profile->AddTail(DaValue(job));
    // The job is registered under its own ID as key and is active from here on.
    runner->ActivateChildSolution(DaValue(job->m_AssocID), CSPtr(job.Peek()));
    // The folders have no locations: the test treats them as defined.
    job->m_StatusAttributes[CSlnDoAssocSync::kAttributeUndefinedTree] = 0;
  }
  // Takes the job out of the runner while runner, profile and job all still exist; the members are
  // released after this body, in reverse order of declaration.
  ~JobInProfile() { runner->RemoveAllChildSolutions(); }

  // The single item controller of the current run. It is null without a child map, and also when
  // the map holds no item or more than one, so null alone does not prove that the job is empty.
  CSlnDoItemSync* RootItem() {
    auto* map = dynamic_cast<CUnivMap*>(job->m_ChildrenMapPtr.Get());
    if (!map || map->GetCount() != 1) return nullptr;
    DaValue key, value;
    Position position = map->GetStartPosition();
    map->GetNextAssoc(position, key, value);
    return dynamic_cast<CSlnDoItemSync*>(value.GetPtr());
  }
  // Sends a command the way the user interface would, as a message: parameter pairs first, the
  // message ID last. The returned list holds what the job answered. A missing CloseSessionState
  // key means that no stop was answered, which differs from an answer of 0.
  DaValueList Command(const CID& command, std::optional<DaValue> value = std::nullopt) {
    DaValueList in{PR_Def, DaValue(command)}, out;
    if (value) in.AddPair(PR_Value, *value);
    in.Add(DaValue(M_SetUserCommand));
    Invoke(job.Peek(), in, out);
    return out;
  }

  CTTPtr<CSlnDoProfileSync> runner;
  CTTPtr<CSyncProfileDoc> profile;
  CTTPtr<CFakeRunJob> job;
};

// Lists the set bits in ascending order, so that a failed expectation prints condition numbers and
// not a mask. Mask 0x3C00 gives {10, 11, 12, 13}.
std::vector<int> Conditions(uint16_t mask) {
  std::vector<int> set;
  for (int i = 0; i < kConditionCount; ++i)
    if (mask & (1u << i)) set.push_back(i);
  return set;
}

TEST(JobController, TheFourteenConditionsOfAnItemState) {
  // The pairs sit on both sides of each boundary. Towards 1024, the states 256 and 1023 give the
  // same set, while 1024 itself loses 1, 3, 5 and 12 and gains 6. Towards 1536, 1279 still has
  // condition 1 and 1535 no longer has it.
  const struct {
    int32_t current, target;
    std::vector<int> conditions;
  } cases[] = {
      {0, 0, {10, 11, 12, 13}},
      {256, 0, {0, 10, 11, 12, 13}},
      {256, 1024, {0, 1, 3, 5, 11, 12, 13}},
      {1023, 1024, {0, 1, 3, 5, 11, 12, 13}},
      {1024, 1024, {0, 6, 11, 13}},
      {1024, 1536, {0, 1, 5, 6, 8, 9, 13}},
      {1279, 1536, {0, 1, 2, 5, 6, 8, 9, 13}},
      {1535, 1536, {0, 2, 5, 6, 8, 9, 13}},
      {1536, 1536, {0, 2, 6, 7, 8}},
      {1791, 1792, {0, 2, 4, 5, 6, 7}},
      {1792, 1792, {0, 6, 7}},
      {1536, 0, {0, 2, 6, 7, 10, 11, 12, 13}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Conditions(ConditionMask(c.current, c.target)), c.conditions)
        << c.current << "/" << c.target;
}

TEST(JobController, ItemsAreCountedIncrementallyAndLeaveTheCountsAtZero) {
  ScopedErrorContext context;
  CTTPtr<CFakeRunJob> job = MakeNewObject<CFakeRunJob>();
  std::vector<CTTPtr<CSlnDoItemSync>> items;
  // Instant items are used because their state follows the target within the same call, so each
  // count below is final when it is read.
  for (int i = 0; i < 3; ++i) items.push_back(MakeNewObject<CInstantItem>());
  // An item that never existed in the run is not counted.
  items[0]->SetCurrentState(0);
  EXPECT_EQ(job->ItemConditionCounters(), Counters{});
  EXPECT_FALSE(items[0]->m_bCounted);

  for (size_t i = 0; i < items.size(); ++i) {
    // From its activation on the item has a parent, and its later state changes move this job's
    // counters.
    job->ActivateChildSolution(DaValue(CID(("item" + std::to_string(i)).c_str())), items[i]);
    items[i]->SetTargetState(1024);
  }
  // This must be a reference to the job's own counters: the expectations below read `c` again
  // after further state changes and expect the new values.
  const Counters& c = job->ItemConditionCounters();
  EXPECT_EQ(c[kExists], 3u);
  EXPECT_EQ(c[kAnalysed], 3u);
  items[1]->SetTargetState(1536);
  // One of the three items has gone on to 1536; the two left at 1024 are the ones counted under
  // kNoSyncAsked.
  EXPECT_EQ(c[kSynchronised], 3u - 2u);
  EXPECT_EQ(c[kNoSyncAsked], 2u);
  // Every counter is the sum of the masks the items remember.
  Counters sum{};
  // Each item keeps the mask it was last counted with, and a change takes that mask out before
  // adding the new one. If the two drifted apart, the counters could not come back to zero below.
  for (auto& item : items)
    for (int i : Conditions(item->m_nConditionMask)) ++sum[i];
  EXPECT_EQ(c, sum);

  // Going back to state 0 takes the item out of every counter, although its target is still 1024
  // or 1536.
  for (auto& item : items) item->SetCurrentState(0);
  EXPECT_EQ(c, Counters{});
  for (auto& item : items) {
    EXPECT_FALSE(item->m_bCounted);
    EXPECT_EQ(item->m_nConditionMask, 0);
  }
  // A count never goes below zero: that would be a violated check.
  Counters zero{};
  const uint64_t violated = qv::ViolatedCheckCount();
  // Takes the mask of 1024/1024, conditions 0, 6, 11 and 13, out of counters that are all zero.
  // They must stay at zero and not wrap around to huge unsigned values. The number of violated
  // checks is compared with the one before, as it may already be above zero.
  RecountItem(zero, ConditionMask(1024, 1024), 0, 0);
  EXPECT_EQ(zero, Counters{});
  EXPECT_GT(qv::ViolatedCheckCount(), violated);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobController, TheStageLogicHearsEachChangedCounterAndMayDeclineIt) {
  CTTPtr<CFakeRunJob> job = MakeNewObject<CFakeRunJob>();
  // The counters are written directly, with no items behind them, so the walk is tested apart from
  // the counting.
  job->m_ItemConditionCounters[0] = 1;
  job->m_ItemConditionCounters[6] = 2;
  job->declineIndex = 6;
  job->HandleStageChanges();
  using Change = CFakeRunJob::Change;
  // The walk goes on in ascending order, and each previous value is the one last accepted, here 0
  // for both.
  EXPECT_EQ(job->changes, (std::vector<Change>{{0, 0, 1}, {6, 0, 2}}));
  // The declined change waits; the next walk offers it again, and only it.
  EXPECT_EQ(job->m_HandledConditionCounters[6], 0u);
  job->HandleStageChanges();
  EXPECT_EQ(job->changes.back(), (Change{6, 0, 2}));
  // Accepting the offer stores the current value as handled. That is what makes the next walk
  // silent: three changes were heard so far, and it must stay at three.
  EXPECT_EQ(job->m_HandledConditionCounters[6], 2u);
  const size_t heard = job->changes.size();
  job->HandleStageChanges();
  EXPECT_EQ(job->changes.size(), heard);

  // Deferred, or while a stop waits, nothing is handed on.
  job->m_ItemConditionCounters[7] = 1;
  // Each of the two blocks is tried alone. The change of counter 7 is not lost meanwhile: it stays
  // unhandled and is offered as 0 to 1 once both are lifted.
  job->m_nDeferStageHandling = 1;
  job->HandleStageChanges();
  job->m_nDeferStageHandling = 0;
  job->m_bStopping = 1;
  job->HandleStageChanges();
  EXPECT_EQ(job->changes.size(), heard);
  job->m_bStopping = 0;
  job->HandleStageChanges();
  EXPECT_EQ(job->changes.back(), (Change{7, 0, 1}));
}

TEST(JobController, WhichCommandsAreAvailableFollowsTheCounters) {
  // The order fixes the columns of `available` below; a command added or moved here needs the same
  // change in every row.
  const CID commands[] = {COMMAND_ANALYZE,          COMMAND_AUTO_ANALYZE, COMMAND_SYNCHRONIZE,
                          COMMAND_AUTO_SYNCHRONIZE, COMMAND_STOP,         COMMAND_CHANGE_DIRECTION};
  // The rows set bare counter values as a run would leave them. Stop is refused just where nothing
  // exists and no stop is waiting. While analysing, a synchronisation may already be asked for;
  // while synchronising or finalising, none of the four run commands is open.
  const struct {
    const char* what;
    std::vector<std::pair<int, uint64_t>> counters;
    bool stopping;
    std::vector<bool> available;  // in the order of `commands`
  } cases[] = {
      {"no run", {}, false, {true, true, true, true, false, true}},
      {"stopping", {}, true, {true, true, true, true, true, true}},
      {"analysing",
       {{0, 2}, {11, 2}, {12, 2}, {13, 2}},
       false,
       {false, false, true, true, true, true}},
      {"analysed", {{0, 2}, {11, 2}, {13, 2}}, false, {true, true, true, true, true, true}},
      {"synchronising",
       {{0, 2}, {12, 1}, {13, 2}},
       false,
       {false, false, false, false, true, true}},
      {"synchronised", {{0, 2}}, false, {true, true, true, true, true, true}},
      {"finalising", {{0, 2}, {4, 1}}, false, {false, false, false, false, true, true}},
  };
  for (const auto& c : cases) {
    // A new job for each row, so that counters of the row before cannot leak into this one.
    JobInProfile fixture;
    for (const auto& [index, value] : c.counters)
      fixture.job->m_ItemConditionCounters[index] = value;
    fixture.job->m_bStopping = c.stopping ? 1 : 0;
    for (size_t i = 0; i < std::size(commands); ++i)
      EXPECT_EQ(fixture.job->GetUserCommandStatus(commands[i]), c.available[i])
          << c.what << " " << commands[i].ToString();
    // The same answer through the message must be the integer 1 or 0, here for the stop column.
    EXPECT_EQ(InvokeGet1(fixture.job.Peek(), M_GetUserCommandStatus, COMMAND_STOP).GetInt(),
              c.available[4] ? 1 : 0);
  }
  // Without folders, or with a folder without location, nothing runs.
  JobInProfile fixture;
  fixture.job->m_StatusAttributes[CSlnDoAssocSync::kAttributeUndefinedTree] = 1;
  EXPECT_FALSE(fixture.job->GetUserCommandStatus(COMMAND_ANALYZE));
  // The folder list goes away and the attribute is cleared again, so that the missing folders are
  // the one reason left for the refusals that follow.
  fixture.job->m_SuperTreesPtr.Release();
  fixture.job->m_StatusAttributes[CSlnDoAssocSync::kAttributeUndefinedTree] = 0;
  EXPECT_FALSE(fixture.job->GetUserCommandStatus(COMMAND_SYNCHRONIZE));
  EXPECT_FALSE(fixture.job->GetUserCommandStatus(COMMAND_REMOVE_TREE));
  // Three folders leave two after a removal, so here the command is open.
  EXPECT_TRUE(JobInProfile(3).job->GetUserCommandStatus(COMMAND_REMOVE_TREE));
}

// When the application ends, a job whose run is over leaves its item
// controllers to the process's end: neither deactivated nor freed one by
// one. While the application goes on, the job drops them as before.
TEST(JobController, WhenTheApplicationEndsTheRunsItemsAreLeftToTheProcessEnd) {
  // Both endings run through the same steps. In both the job ends inactive and without a root
  // item; the difference shows only in whether the item object itself is still alive.
  for (const bool ending : {false, true}) {
    ScopedErrorContext context;
    const ScopedBackgroundOperation background;
    CTTPtr<CSlnRoot> root = MakeNewObject<CSlnRoot>();
    root->m_bStopping = ending ? 1 : 0;
    // Declared before the fixture, so the application's root is still registered while the fixture
    // is torn down.
    ScopedGlobalObject application(CSlnRoot::ClassKey(), root.Peek());
    JobInProfile fixture;
    fixture.Command(COMMAND_SYNCHRONIZE);
    ASSERT_NE(fixture.RootItem(), nullptr);
    // A weak pointer: it lets the test see whether the item still exists without keeping it alive,
    // which a counted pointer would do.
    const CWPtr item(fixture.RootItem());
    // Ends the job as closing the profile would. The fixture's destructor calls this again on a
    // runner that is already empty.
    fixture.runner->RemoveAllChildSolutions();
    EXPECT_EQ(fixture.job->CurrentState(), CSlnBase::kInactive) << ending;
    EXPECT_EQ(fixture.RootItem(), nullptr) << ending;
    const auto* left = dynamic_cast<CSlnDoItemSync*>(item.Get());
    EXPECT_EQ(left != nullptr, ending);
    if (left) {
      // Deactivating would have changed the state; it still stands at 1536, where the
      // synchronisation left it.
      EXPECT_EQ(left->CurrentState(), 1536) << "never deactivated";
    }
    EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  }
}

TEST(JobController, ARunStartsReplacesOrRaisesItsTargetByTheCounters) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  JobInProfile fixture;
  CFakeRunJob& job = *fixture.job.Peek();
  // Activation alone starts no run; the job is idle until the first command.
  EXPECT_EQ(job.CurrentState(), CSlnBase::kIdle);

  // Nothing to go on from: a stop and clean-up first, then the analysis.
  const DaValueList out = fixture.Command(COMMAND_ANALYZE);
  EXPECT_EQ(out.FindByKey(CloseSessionState), nullptr);
  // Even a first run on an idle job asks the sessions to close once. The counts of `closes` below
  // start from this 1, and a higher number shows that a run was replaced and not continued.
  EXPECT_EQ(job.closes, 1);
  EXPECT_EQ(job.CurrentState(), CSlnDoAssocSync::kRunGoingOn);
  EXPECT_EQ(job.m_TargetStateForChildren, CSlnDoAssocSync::kAnalyse);
  CSlnDoItemSync* analysed = fixture.RootItem();
  ASSERT_NE(analysed, nullptr);
  EXPECT_EQ(analysed->CurrentState(), 1024);
  // The type is checked as well, because the field can also be null, as it is set further down; a
  // null must not pass for a 0.
  EXPECT_TRUE(job.m_DaDoingAutoSync.IsInteger() && job.m_DaDoingAutoSync.GetInt() == 0);

  // Analysed but not synchronised: the same run goes on to synchronise.
  fixture.Command(COMMAND_AUTO_SYNCHRONIZE);
  // No new close and the same item object: only the target was raised, from 1024 to 1536, and the
  // analysis already done is kept.
  EXPECT_EQ(job.closes, 1);
  EXPECT_EQ(fixture.RootItem(), analysed);
  EXPECT_EQ(analysed->CurrentState(), 1536);
  // The user's run stays the user's.
  EXPECT_EQ(job.m_DaDoingAutoSync.GetInt(), 0);

  // Synchronised: a fresh run replaces it.
  fixture.Command(COMMAND_SYNCHRONIZE);
  // The second close shows that the finished run was cleaned up before the new one began.
  EXPECT_EQ(job.closes, 2);
  EXPECT_NE(fixture.RootItem(), nullptr);
  EXPECT_EQ(fixture.RootItem()->CurrentState(), 1536);
  // Just the new run's item is counted, so the replaced one was taken out of the counters when it
  // was dropped.
  EXPECT_EQ(job.ItemConditionCounters()[kExists], 1u);

  // Definition commands keep the job running but give its items no work.
  fixture.Command(COMMAND_CHANGE_DIRECTION, DaValue(DIRECTION_OMBRIX));
  // The run's item is not given a further state to reach, yet the job itself stays active in its
  // running state.
  EXPECT_EQ(job.m_TargetStateForChildren, CSlnDoAssocSync::kNoWork);
  EXPECT_EQ(job.CurrentState(), CSlnDoAssocSync::kRunGoingOn);

  // A stop cleans: no items, idle, the counters back at zero.
  const DaValueList stopped = fixture.Command(COMMAND_STOP);
  // The answer 0 says that everything was closed at once; a stop that has to wait answers 1.
  EXPECT_EQ(stopped.LookupByKey(CloseSessionState).GetInt(), 0);
  EXPECT_EQ(fixture.RootItem(), nullptr);
  EXPECT_EQ(job.CurrentState(), CSlnBase::kIdle);
  EXPECT_EQ(job.ItemConditionCounters(), Counters{});
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());

  // An automatic run on an idle job is marked automatic.
  job.m_DaDoingAutoSync = DaValue();
  fixture.Command(COMMAND_AUTO_ANALYZE);
  // This command starts the run itself and so sets the mark to 1. The automatic command further up
  // only joined a run the user had started, and there the mark stayed at 0.
  EXPECT_EQ(job.m_DaDoingAutoSync.GetInt(), 1);
}

TEST(JobController, AStopWaitsForSessionsClosingAsynchronouslyAndKeepsOneCommand) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  JobInProfile fixture;
  CFakeRunJob& job = *fixture.job.Peek();
  fixture.Command(COMMAND_ANALYZE);
  // Set only after the analysis has started: that command closes sessions too, and with 2 it would
  // wait instead of running.
  job.closing = 2;

  DaValueList out = fixture.Command(COMMAND_STOP);
  // The answer 1 tells the caller to wait. The stop itself is the kept command, and the items stay
  // until the last session has closed.
  EXPECT_EQ(out.LookupByKey(CloseSessionState).GetInt(), 1);
  EXPECT_EQ(job.PendingCommand(), COMMAND_STOP);
  EXPECT_EQ(job.m_bStopping, 1);
  EXPECT_NE(fixture.RootItem(), nullptr);
  // A second stop is ignored: no answer.
  out = fixture.Command(COMMAND_STOP);
  EXPECT_EQ(out.FindByKey(CloseSessionState), nullptr);
  // One close came from the analysis and one from the first stop; the ignored stop asked for no
  // more.
  EXPECT_EQ(job.closes, 2);
  // A command meanwhile is kept, a later one replaces it.
  fixture.Command(COMMAND_ANALYZE);
  EXPECT_EQ(job.PendingCommand(), COMMAND_ANALYZE);
  // There is one place for a waiting command, not a queue: the synchronisation overwrites the
  // analysis kept before it.
  fixture.Command(COMMAND_SYNCHRONIZE);
  EXPECT_EQ(job.PendingCommand(), COMMAND_SYNCHRONIZE);

  // The last session closed: clean, then the kept command.
  job.closing = 0;
  // Reports the one open tree as closed. With `closing` back at 0, the kept command does not run
  // into another wait if it asks for closing again.
  job.CloseSessionForTreeCharacteristic(job.openTree.Get());
  EXPECT_EQ(job.m_bStopping, 0);
  EXPECT_TRUE(job.PendingCommand().IsNull());
  ASSERT_NE(fixture.RootItem(), nullptr);
  // The new run aims at synchronising, so the later of the two commands was carried out and the
  // analysis was dropped.
  EXPECT_EQ(job.m_TargetStateForChildren, CSlnDoAssocSync::kSynchronise);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());

  // A kept stop only cleans.
  job.closing = 2;
  // This stop waits again, with a new `openTree` from the fake. It is the kept command itself, so
  // nothing is started after the cleaning and the job ends idle.
  fixture.Command(COMMAND_STOP);
  job.CloseSessionForTreeCharacteristic(job.openTree.Get());
  EXPECT_EQ(fixture.RootItem(), nullptr);
  EXPECT_EQ(job.CurrentState(), CSlnBase::kIdle);
  EXPECT_TRUE(job.PendingCommand().IsNull());
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

// Counts all messages of the job, whatever their severity or text.
size_t MessageCount(CSlnDoAssocSync& job) { return ItemsOf(job.m_UserMessagesPtr.Peek()).size(); }

// The notes that background work is paused.
std::vector<CUserMessage*> PauseNotes(CSlnDoAssocSync& job) {
  // A note is recognised by its text, compared with the localised text of the same key, so the
  // match does not depend on the language. The cast is unchecked: the list must hold user
  // messages.
  std::vector<CUserMessage*> notes;
  for (const DaValue& value : ItemsOf(job.m_UserMessagesPtr.Peek()))
    if (auto* message = static_cast<CUserMessage*>(value.GetPtr());
        TextOf(InvokeGet(message, CID("M_GetMessageText"))) ==
        qv::LocalizedText(CID("msg_InPauseMode")))
      notes.push_back(message);
  return notes;
}

TEST(JobController, WhilePausedARunCommandIsToldAndCarriedOut) {
  ScopedErrorContext context;
  const qv::test::ScopedTraceMessages trace;
  const ScopedBackgroundOperation background;
  JobInProfile fixture;
  fixture.Command(COMMAND_ANALYZE);
  ASSERT_EQ(PauseNotes(*fixture.job.Peek()).size(), 0u);
  // Pausing covers just the one command. The pool runs again before the next ASSERT, which would
  // leave the test at once if it failed.
  background->Pool().Pause();
  fixture.Command(COMMAND_SYNCHRONIZE);
  background->Pool().Resume();
  const std::vector<CUserMessage*> notes = PauseNotes(*fixture.job.Peek());
  ASSERT_EQ(notes.size(), 1u);
  // The pause does not hold the command back: the target is raised as it would be without it, and
  // the note is an addition.
  EXPECT_EQ(fixture.job->m_TargetStateForChildren, CSlnDoAssocSync::kSynchronise);
  EXPECT_EQ(notes[0]->m_Severity, 3000);
  EXPECT_EQ(fixture.job->CurrentState(), CSlnDoAssocSync::kRunGoingOn);
  background->Pool().Pause();
  fixture.Command(COMMAND_CHANGE_DIRECTION, DaValue(DIRECTION_OMBRIX));
  background->Pool().Resume();
  // Changing the direction starts no work, so the pause is not worth a note and the one from
  // before remains the only one.
  EXPECT_EQ(PauseNotes(*fixture.job.Peek()).size(), 1u);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobController, AFolderIsRemovedOnlyFromAJobOfMoreThanTwo) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  {
    // With two folders the command is dropped quietly: the count stays and the job gets no
    // message.
    JobInProfile two(2);
    CFunc* first =
        ItemsOf(static_cast<CFuncListBase*>(two.job->m_SuperTreesPtr.Get())).at(0).GetPtr();
    two.Command(COMMAND_REMOVE_TREE, DaValue(CID(CThreadGlobals::Instance().FuncToID(first))));
    EXPECT_EQ(two.job->GetSuperTreeCount(), 2);
    EXPECT_EQ(MessageCount(*two.job.Peek()), 0u);
  }
  JobInProfile three(3);
  CFunc* second =
      ItemsOf(static_cast<CFuncListBase*>(three.job->m_SuperTreesPtr.Get())).at(1).GetPtr();
  int changed = 0;
  // Counts the events of a changed job over both attempts below, so the final 1 also shows that
  // the refused attempt sent none.
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList&, DaValueList&) { ++changed; });
  AddEventHandler(three.job.Peek(), M_OnSyncAssocChanged, observer.Peek());
  // The ID is taken while the folder still exists. After the removal `second` may point to a freed
  // object and must not be followed.
  const DaValue id(CID(CThreadGlobals::Instance().FuncToID(second)));
  {
    // Administered settings keep the folders as they are.
    RecordingErrorBox boxes;
    // The current settings master is kept, replaced by an administered state for one command, and
    // put back. Without that the second attempt would be refused as well.
    const DaValue previous = LookupGlobalObject(CSettingsStateMaster::ClassKey());
    SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
    qv::SetSettingsState(qv::kSettingsStateAdministered);
    three.Command(COMMAND_REMOVE_TREE, id);
    SetGlobalObject(CSettingsStateMaster::ClassKey(), previous);
    // The refusal is told to the user in one box and leaves all three folders in place.
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(three.job->GetSuperTreeCount(), 3);
  }
  three.Command(COMMAND_REMOVE_TREE, id);
  EXPECT_EQ(three.job->GetSuperTreeCount(), 2);
  // The removed folder is gone from the job; only its address is compared.
  const auto left = ItemsOf(static_cast<CFuncListBase*>(three.job->m_SuperTreesPtr.Get()));
  EXPECT_TRUE(std::none_of(left.begin(), left.end(),
                           [&](const DaValue& folder) { return folder.GetPtr() == second; }));
  EXPECT_EQ(changed, 1);
  // Removing a folder changes the job's definition, so like a change of direction it leaves the
  // items without work.
  EXPECT_EQ(three.job->m_TargetStateForChildren, CSlnDoAssocSync::kNoWork);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobController, ANewFolderIsAnsweredByItsObjectID) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  JobInProfile fixture;
  // The new folder is appended at the end, so with two folders before it its index is 2.
  const DaValueList out = fixture.Command(COMMAND_NEW_TREE);
  ASSERT_EQ(fixture.job->GetSuperTreeCount(), 3);
  CFunc* added =
      ItemsOf(static_cast<CFuncListBase*>(fixture.job->m_SuperTreesPtr.Get())).at(2).GetPtr();
  EXPECT_EQ(out.LookupByKey(PR_Def).GetKey(), CID(CThreadGlobals::Instance().FuncToID(added)));
  // Its one tree has no location yet.
  EXPECT_EQ(fixture.job->GetStatusAttribute(CSlnDoAssocSync::kAttributeUndefinedTree), 1);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobController, TheJobIDIsThirtyTwoHexDigitsOfItsTwoHalves) {
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  job->m_AssocID = CID::FromWords(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
  // Both lists hold a PR_Def already: the 5 in the input must be ignored and the 7 in the output
  // replaced. The halves are chosen so that a lost leading zero, swapped halves or lower-case
  // digits would all show.
  DaValueList in{PR_Def, 5, M_GetAssocID}, out{PR_Def, 7};
  Invoke(job.Peek(), in, out);
  EXPECT_EQ(TextOf(out.LookupByKey(PR_Def)), "0123456789ABCDEFFEDCBA9876543210");
}

TEST(JobController, RenamingAndTheDefaultName) {
  ScopedErrorContext context;
  JobInProfile fixture;
  // A second job in the same profile, whose name can collide with the one under test.
  CTTPtr<CSlnDoAssocSync> other = MakeNewObject<CSlnDoAssocSync>();
  other->m_sGivenName = NewStringObject("Music");
  fixture.profile->AddTail(DaValue(other));
  std::vector<CFunc*> renamed;
  // Notes the job that each event names, so that both the number of renames and the right sender
  // can be checked.
  CTTPtr<CCallbackProbe> observer = MakeProbe(
      [&](DaValueList& in, DaValueList&) { renamed.push_back(in.LookupByKey(PR_Def).GetPtr()); });
  AddEventHandler(fixture.job.Peek(), M_OnJobRenamed, observer.Peek());

  // Without a name the job takes the profile's next default one and keeps it.
  const std::string base = qv::LocalizedText(CID("new_association_name"));
  EXPECT_EQ(TextOf(InvokeGet(fixture.job.Peek(), M_GetAssocName)), base + " 1");
  other->m_sGivenName = NewStringObject(base + " 1");
  // The default name was stored on the first call. If it were worked out again now, the other
  // job's equal name would be in the way and the answer would differ.
  EXPECT_EQ(fixture.job->GetAssocName(), base + " 1");

  other->m_sGivenName = NewStringObject("Music");
  // Setting the name the job already has and setting one that another job holds both answer false,
  // and neither sends the event.
  EXPECT_FALSE(fixture.job->SetAssocName(base + " 1"));
  EXPECT_FALSE(fixture.job->SetAssocName("Music"));
  EXPECT_TRUE(renamed.empty());
  Invoke1(fixture.job.Peek(), M_SetAssocName, PR_Def, StringValue("Photos"));
  EXPECT_EQ(fixture.job->GetAssocName(), "Photos");
  EXPECT_EQ(renamed, std::vector<CFunc*>{fixture.job.Peek()});
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());

  // Outside a profile there is nothing to check the name against.
  CTTPtr<CSlnDoAssocSync> alone = MakeNewObject<CSlnDoAssocSync>();
  // With no profile there is no default name to take: the answer is empty and nothing is stored.
  EXPECT_EQ(alone->GetAssocName(), "");
  EXPECT_EQ(alone->m_sGivenName.Get(), nullptr);
  // A name cannot be set here either, and this time the failure is also reported as an error.
  EXPECT_FALSE(alone->SetAssocName("Photos"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnDoAssocSync::SetAssocName"));
}

TEST(JobController, ProgressOfTheAnalysisAndOfTheExecution) {
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  // The shown percentage is not the bare share: 1 is shown as 8 and 50 as 53, while 0 and 100 stay
  // what they are. The lower part of the bar belongs to the preparation tested next, which reaches
  // 6 when all trees are loaded.
  const struct {
    uint64_t analysis;
    int32_t percent;
  } analysis[] = {{1, 8}, {50, 53}, {100, 100}, {0, 0}};
  for (const auto& c : analysis) {
    job->m_nAnalysisPercent = c.analysis;
    // Starts at a value the method does not produce, so that an output left unset would show.
    int32_t percent = -1;
    EXPECT_TRUE(job->GetProgressPercent(4, percent));
    EXPECT_EQ(percent, c.percent) << c.analysis;
  }
  // Before the analysis, the trees whose stored metadata is loaded.
  const struct {
    bool hasTrees;
    uint32_t trees, loaded;
    int32_t percent;
  } preparing[] = {
      {true, 3, 2, 4}, {true, 3, 3, 6}, {true, 2, 1, 4}, {true, 0, 0, 0}, {false, 0, 0, 55}};
  for (const auto& c : preparing) {
    CTTPtr<CSlnDoAssocSync> preparingJob = MakeNewObject<CSlnDoAssocSync>();
    CTTPtr<CFakeItem> item = MakeNewObject<CFakeItem>();
    item->hasTrees = c.hasTrees;
    item->treeCount = c.trees;
    item->loadedCount = c.loaded;
    preparingJob->SetChildSolution(DaValue(CID("root")), CSPtr(item.Peek()));
    // The 55 is a marker. A root item that cannot tell its trees leaves it untouched although the
    // call succeeds; one that reports no trees gives 0, so nothing is divided by zero.
    int32_t percent = 55;
    EXPECT_TRUE(preparingJob->GetProgressPercent(4, percent));
    EXPECT_EQ(percent, c.percent) << c.loaded << "/" << c.trees;
  }
  // Nothing to transfer counts as finished, 50 of 200 bytes give 25, and 150 of 100 are held at
  // 100 when more was moved than planned.
  const struct {
    uint64_t total, done;
    int32_t percent;
  } execution[] = {{0, 0, 100}, {200, 50, 25}, {100, 150, 100}};
  for (const auto& c : execution) {
    job->m_nTotalBytes = c.total;
    job->m_nDoneBytes = c.done;
    int32_t percent = -1;
    EXPECT_TRUE(job->GetProgressPercent(5, percent));
    EXPECT_EQ(percent, c.percent);
  }
  int32_t untouched = 42;
  // A stage without a progress answers false and leaves the caller's value alone.
  EXPECT_FALSE(job->GetProgressPercent(3, untouched));
  EXPECT_EQ(untouched, 42);
}

TEST(JobController, AListenerAttachedBeforeTheSessionsOpenHearsTheAnalysisGrow) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  JobInProfile fixture;
  int events = 0;
  CTTPtr<CCallbackProbe> listener = MakeProbe([&](DaValueList&, DaValueList&) { ++events; });
  // True attaches the listener and false detaches it. It is attached before the run starts, when
  // the job has no items yet.
  fixture.job->CreateProgressBarMessage(true, DaValue(listener));
  EXPECT_EQ(fixture.job->ProgressListenerCount(), 1);
  // The first items change before anything is expected: the share stays.
  fixture.Command(COMMAND_ANALYZE);
  EXPECT_EQ(fixture.job->m_nAnalysisPercent, 0u);
  // The share did not change, so the listener hears nothing, even though items came and changed
  // state.
  EXPECT_EQ(events, 0);

  // From here on there is a number to measure against. In whole numbers (2 + 2) / 3 is 1, and 1 of
  // 3 expected items is 33 percent.
  fixture.job->m_nExpectedItemCount = 3;
  CTTPtr<CSlnDoItemSync> item = MakeNewObject<CInstantItem>();
  fixture.job->ActivateChildSolution(DaValue(CID("other")), item);
  // Two items, one of them analysed: (2 + 2) / 3 of 3 expected.
  EXPECT_EQ(fixture.job->m_nAnalysisPercent, 33u);
  EXPECT_EQ(events, 1);
  // Detaching twice is allowed: the second call finds nothing to remove, and the count stays at 0.
  fixture.job->CreateProgressBarMessage(false, DaValue(listener));
  fixture.job->CreateProgressBarMessage(false, DaValue(listener));
  EXPECT_EQ(fixture.job->ProgressListenerCount(), 0);
  // The second item is analysed as well, but with no listener attached the share is not worked out
  // again and stays at 33.
  item->SetTargetState(1024);
  EXPECT_EQ(fixture.job->m_nAnalysisPercent, 33u);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
  // A plain number is not an object that could receive events, so attaching it is reported as an
  // error.
  fixture.job->CreateProgressBarMessage(true,
                                        StringValue("x").IsNotNull() ? DaValue(1) : DaValue());
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnDoAssocSync::CreateProgressBarMessage"));
}

TEST(JobController, PlannedActionsAreCountedPerFolderAndTakenBack) {
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  const CID left = CID(qv::NewGuid()), right = CID(qv::NewGuid());
  // Asking for a folder without any record answers 0.
  EXPECT_EQ(job->GetSuperTreeStatisticsValue(left, 1), 0u);
  job->AddTreeActionStatistics(left, 1, 100);
  // An amount of -1 is skipped and not added, so the sum below is still 100.
  job->AddTreeActionStatistics(left, 1, -1);
  job->AddTreeActionStatistics(left, 2, 40);
  // Of the three kinds used here, 1 and 2 are summed separately, and 3 is not recorded at all.
  job->AddTreeActionStatistics(left, 3, 1000);
  EXPECT_EQ(job->GetSuperTreeStatisticsValue(left, 1), 100u);
  EXPECT_EQ(job->GetSuperTreeStatisticsValue(left, 2), 40u);
  EXPECT_EQ(job->GetSuperTreeStatisticsValue(left, 3), 0u);
  job->RemoveTreeActionStatistics(left, 1, 100);
  EXPECT_EQ(job->GetSuperTreeStatisticsValue(left, 1), 0u);
  // Taking back an action of a folder without record creates none.
  job->RemoveTreeActionStatistics(right, 2, 10);
  // The one record is that of `left`; neither the reading nor the taking back has added another.
  EXPECT_EQ(job->SuperTreesStatistics()->GetCount(), 1);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

TEST(JobController, TheFindCriterionIsOneRuleMatchingEverything) {
  ScopedErrorContext context;
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  const CSPtr criterion = job->GetFindCriterion();
  auto* node = dynamic_cast<COptionNode*>(criterion.Get());
  // A stop at this point, as the next lines follow the pointer.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->NameText(), "find");
  COptionNodePtr mask = GetFileMaskNode(node);
  ASSERT_NE(mask.Peek(), nullptr);
  EXPECT_EQ(mask->ValueText(), "*");
  EXPECT_EQ(mask->NameText().size(), 32u);
  // The criterion is built once and then kept: a second call returns the same object, so changes
  // made to it are not lost.
  EXPECT_EQ(job->GetFindCriterion().Get(), criterion.Get());
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

// The drive manager as the legs see it: one volume and where it is mounted.
class FakeDeviceRecords : public qv::IDeviceRecords {
 public:
  // The source is a plain function without an object, so the instance is reached through
  // `s_current`. This allows one fake at a time.
  FakeDeviceRecords() {
    s_current = this;
    m_Previous = qv::SetDeviceRecordsSource(&Current);
  }
  ~FakeDeviceRecords() override {
    // The former source is put back before the pointer is cleared, so that the job's code cannot
    // get a null answer from Current() in between.
    qv::SetDeviceRecordsSource(m_Previous);
    s_current = nullptr;
  }
  // Drives are unknown to this fake, so the test can succeed only by the leg's text or by the
  // mount point of its volume.
  const qv::DriveRecord* FindDrive(std::string_view) override { return nullptr; }
  bool CheckDrive(std::string_view) override { return false; }
  std::string GetDriveLabel(std::string_view) override { return {}; }
  // An empty text means that the volume is not mounted, or is not the one this fake knows.
  std::string MountPointOfDevice(const CID& id) override { return id == volume ? mountPoint : ""; }

  CID volume;
  std::string mountPoint;

 private:
  static qv::IDeviceRecords* Current() { return s_current; }
  static inline FakeDeviceRecords* s_current = nullptr;
  qv::DeviceRecordsSource m_Previous;
};

// Wraps one leg into a path and gives the path to a new tree as its location, so the tree's path
// consists of nothing but this leg.
CTTPtr<CSyncTreeDoc> TreeOnLeg(const CSPtr& leg) {
  CTTPtr<CCombinedPath> store = MakeNewObject<CCombinedPath>();
  store->AddPathLeg(static_cast<CPathBase*>(leg.Get()));
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_TreeStorePathPtr = CPathBasePtr(store.Peek());
  return tree;
}

TEST(JobController, ARemovableDriveIsFoundByMountPointAndByVolume) {
  ScopedErrorContext context;
  FakeDeviceRecords records;
  JobInProfile fixture;
  auto folders = ItemsOf(static_cast<CFuncListBase*>(fixture.job->m_SuperTreesPtr.Get()));
  auto* left = static_cast<CSyncSuperTreeDoc*>(folders.at(0).GetPtr());
  auto* right = static_cast<CSyncSuperTreeDoc*>(folders.at(1).GetPtr());

  // This leg is not bound to a volume, so its text alone decides.
  CTTPtr<CRemovableDriveLetterLeg> byText = MakeNewObject<CRemovableDriveLetterLeg>();
  byText->SetText("/media/me/STICK");
  left->AddTail(DaValue(TreeOnLeg(CSPtr(byText.Peek()))));
  CTTPtr<CServerNameLegNoCase> share = MakeNewObject<CServerNameLegNoCase>();
  share->SetText("/media/me/share");
  left->AddTail(DaValue(TreeOnLeg(CSPtr(share.Peek()))));
  // A slash at the end is ignored but letter case counts. The share is not found although its text
  // is equal, because its leg is not of a removable drive.
  EXPECT_TRUE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/STICK/", false));
  EXPECT_FALSE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/stick", false));
  EXPECT_FALSE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/share", false));

  // A leg bound to its volume is found wherever the volume is mounted now.
  CTTPtr<CRemovableDriveLetterLeg> bound = MakeNewObject<CRemovableDriveLetterLeg>();
  // An outdated mount point, which the lookup has to correct below.
  bound->SetText("/media/me/OLD");
  bound->m_nPathDefinedState = CCharacteristicsDriveLegNoCase::kBoundToVolume;
  bound->LSet(DaValue(CID("m_nVolumeSerialNumber")), DaValue(int64_t{0x1234ABCD}));
  right->AddTail(DaValue(TreeOnLeg(CSPtr(bound.Peek()))));
  // Read after the serial number has been set, so that the fake knows the volume by the ID the
  // finished leg has.
  records.volume = bound->DeviceID();
  // The volume is not mounted anywhere yet, and the leg's text still names the old place.
  EXPECT_FALSE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/NEW", false));
  records.mountPoint = "/media/me/NEW";
  EXPECT_TRUE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/NEW", false));
  // The lookup has also written the new place into the leg. The removal case below depends on
  // this, since the fake then no longer knows a mount point.
  EXPECT_EQ(bound->Text(), "/media/me/NEW");
  // On removal the volume is gone: the leg's own text tells where it was.
  records.mountPoint.clear();
  EXPECT_TRUE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/NEW", true));
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());

  // A job without a folder list answers false and reports an error, unlike a list in which the
  // drive is just not found.
  fixture.job->m_SuperTreesPtr.Release();
  EXPECT_FALSE(fixture.job->IsSpecifiedRemovableDeviceInAssociation("/media/me/NEW", false));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(),
                           "CSlnDoAssocSync::IsSpecifiedRemovableDeviceInAssociation"));
}

TEST(JobController, FailuresAreReportedAsGeneralErrorsNamingThePlace) {
  const ScopedBackgroundOperation background;
  // Each row does one wrong thing and names a text that the reported error must contain, mostly
  // the place where it was noticed.
  const struct {
    const char* what;
    std::function<void(JobInProfile&)> act;
    const char* text;
  } cases[] = {
      {"no command", [](JobInProfile& f) { Invoke1(f.job.Peek(), M_SetUserCommand, PR_Def, 5); },
       "CSlnDoAssocSync::MSetUserCommand"},
      {"unknown command", [](JobInProfile& f) { f.Command(CID("COMMAND_DANCE")); },
       "CSlnDoAssocSync::MSetUserCommand"},
      {"stop without background operation",
       [](JobInProfile& f) {
         // Takes the background operation away for this row; the end of the loop creates a new
         // one.
         SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
         f.Command(COMMAND_STOP);
       },
       "CSlnDoAssocSync::MSetUserCommand"},
      {"remove-tree without folder", [](JobInProfile& f) { f.Command(COMMAND_REMOVE_TREE); },
       "Parameter COMMAND_REMOVE_TREE is not supplied"},
      {"rename without name", [](JobInProfile& f) { InvokeGet(f.job.Peek(), M_SetAssocName); },
       "PR_Def parameter is not supplied"},
      {"message without message list",
       [](JobInProfile& f) {
         // The list is removed after the fixture has activated the job, as the activation itself
         // needs it.
         f.job->m_UserMessagesPtr.Release();
         f.job->AddUserMessage(CreateObjectByClassKey(CUserMessage::ClassKey()), 0);
       },
       "CSlnDoAssocSync::AddUserMessage"},
      {"activation without message list",
       [](JobInProfile& f) {
         f.job->m_UserMessagesPtr.Release();
         f.job->ActivateSolution();
       },
       "CSlnDoAssocSync::ActivateSolution"},
      {"deactivation without parent",
       [](JobInProfile&) {
         // This row leaves the fixture alone and uses a job that was never put below a runner.
         CTTPtr<CSlnDoAssocSync> orphan = MakeNewObject<CSlnDoAssocSync>();
         orphan->DeactivateSolution();
       },
       "CSlnDoChildrenSync::DeactivateSolution"},
  };
  for (const auto& c : cases) {
    // Three folders, so that the removal gets past the limit of two and fails on its missing
    // parameter. The error context is opened after the fixture and closed before it, so it covers
    // the action and not the building or the tear-down.
    JobInProfile fixture(3);
    ScopedErrorContext context;
    c.act(fixture);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), c.text)) << c.what;
    // One row has removed the global operation. It is created again before the fixture ends and
    // for the rows after it.
    if (!LookupGlobalObject(CBackgroundOperation::ClassKey()).GetPtr())
      CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  }
}

TEST(JobController, ActivationBuildsTheMessageViews) {
  ScopedErrorContext context;
  const qv::test::ScopedTraceMessages trace;
  // An important message asks for the notification programs, which the
  // application settings below the solution root name.
  const qv::test::ScopedGlobalObject root(CSlnRoot::ClassKey(), MakeNewObject<CSlnRoot>().Peek());
  const qv::test::ScopedAppSettings application(MakeNewObject<CAppSettings>().Peek());
  // Declared last, so that the job is torn down while the root and the application settings are
  // still registered.
  JobInProfile fixture;
  // These four views exist as soon as the job is active; the one for progress messages does not.
  for (const CSPtr* view :
       {&fixture.job->m_ImportantMessagesOrderPtr, &fixture.job->m_InformationMessagesOrderPtr,
        &fixture.job->m_ErrorMessagesOrderPtr, &fixture.job->m_FindMessagesOrderPtr})
    EXPECT_NE(view->Get(), nullptr);
  EXPECT_EQ(fixture.job->m_ProgressMessagesOrderPtr.Get(), nullptr);
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  // A message of this severity must show up in two views at once, the important ones and the
  // errors.
  message->m_Severity = 7000;
  fixture.job->AddUserMessage(CSPtr(message.Peek()), 0);
  EXPECT_EQ(
      ItemsOf(static_cast<CFuncListBase*>(fixture.job->m_ImportantMessagesOrderPtr.Get())).size(),
      1u);
  EXPECT_EQ(ItemsOf(static_cast<CFuncListBase*>(fixture.job->m_ErrorMessagesOrderPtr.Get())).size(),
            1u);
  // The find window attaches its own view.
  EXPECT_EQ(ItemsOf(static_cast<CFuncListBase*>(fixture.job->m_FindMessagesOrderPtr.Get())).size(),
            0u);
  EXPECT_FALSE(context.HasError()) << testing::PrintToString(context.ErrorTexts());
}

}  // namespace
