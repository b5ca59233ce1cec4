// The plan of one item in a job of three folders: what each kind of winner
// books in each folder, the job's statistics it keeps, the order it runs its
// actions in, and a file that replaces a folder only once the folder is empty.
#include <gtest/gtest.h>

#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/decisions/Warnings.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/DecisionTestSupport.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace qv::test {
namespace {

// Each test builds a job of three folders, gives an item a state and a compare ID per folder,
// stores the winner in m_DaWinner and calls RecalculateItemActions, then reads the bookings back
// through Plan. The table rows check planning alone. The Planner tests also read the job's byte
// counters and start a plan with SetTargetState, ending its recorded actions by hand with Finish.
// The last fixture adds a child item, because whether a file may replace a folder depends on how
// the child's own plan ended.
struct Folder {
  CSPtr state;  // null: missing
  // Folders with equal IDs count as holding the same thing: with A, A, B and folder 0 winning,
  // only folder 2 needs a copy.
  const char* compareID;
  // Zero leaves the state's characteristics untouched, because the test then skips the call that
  // sets them.
  int32_t special = 0;
};

struct PlanCase {
  const char* name;
  // A function rather than a value, because a winning folder exists only once the fixture has made
  // its job, long after this table was built.
  DaValue (*winner)(DecisionJob&);
  Folder folders[3];
  std::vector<Booked> plan;
  // The folder made absent before planning; -1 for none, as 0 is a real index.
  int absentDevice = -1;
  int runTree = -1;  // a folder whose storage keeps special states
};

// googletest finds this overload by argument lookup and prints the row's name in a failure instead
// of its raw bytes.
void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

// A folder wins by being stored itself as the winner, whereas the three functions below give a key
// that stands for a decision without a winning folder.
DaValue FirstFolder(DecisionJob& job) { return DaValue::Weak(job.Folder(0)); }
DaValue RemoveAll(DecisionJob&) { return DaValue(WIN_REMOVE_ALL); }
DaValue NoSync(DecisionJob&) { return DaValue(WIN_NO_SYNC); }
DaValue Hide(DecisionJob&) { return DaValue(WIN_HIDE); }

using D = DecisionJob;

// In the row with an absent device, folders 1 and 2 both differ from the winner's A, but folder 2
// is absent, so only {copy, 1} remains. With remove-all, folder 1 is booked although its state is
// null, and the absent folder 2 is not. In the first row on special states, folders 1 and 2 both
// carry the value 3, yet only folder 1 is named as run tree and gets an action.
const PlanCase kPlans[] = {
    {"AFileIsCopiedWhereItDiffers",
     FirstFolder,
     {{D::File(5, kT0), "A"}, {D::File(5, kT0), "A"}, {D::File(7, kT0), "B"}},
     {{kCopyAction, 2}}},
    {"AMissingWinnerDeletesWhereTheItemIs",
     FirstFolder,
     {{nullptr, "A"}, {nullptr, "A"}, {D::File(7, kT0), "B"}},
     {{kDeleteAction, 2}}},
    {"AFolderIsCreated",
     FirstFolder,
     {{D::Dir(), "A"}, {nullptr, "B"}, {D::File(7, kT0), "C"}},
     {{kCreateFolderAction, 1}, {kCreateFolderAction, 2}}},
    {"AnAbsentDeviceGetsNothing",
     FirstFolder,
     {{D::File(5, kT0), "A"}, {D::File(6, kT0), "B"}, {D::File(7, kT0), "C"}},
     {{kCopyAction, 1}},
     2},
    {"RemovingAllDeletesInEveryReadyFolderEvenWhereTheItemIsMissing",
     RemoveAll,
     {{D::File(5, kT0), "A"}, {nullptr, "B"}, {D::File(5, kT0), "A"}},
     {{kDeleteAction, 0}, {kDeleteAction, 1}},
     2},
    {"NothingToSyncBooksNothing",
     NoSync,
     {{D::File(5, kT0), "A"}, {D::File(6, kT0), "B"}, {nullptr, "C"}},
     {}},
    {"HiddenBooksNothing", Hide, {{D::File(5, kT0), "A"}, {nullptr, "B"}, {nullptr, "B"}}, {}},
    {"ASpecialStateIsResolvedForAnItemNotSynchronised",
     NoSync,
     {{D::File(5, kT0), "A"}, {D::File(5, kT0), "A", 3}, {D::File(5, kT0), "A", 3}},
     {{kSpecialStateAction, 1}},
     -1,
     1},
    {"TheWinnersOwnSpecialStateIsResolvedToo",
     FirstFolder,
     {{D::File(5, kT0), "A", 3}, {D::File(5, kT0), "A"}, {D::File(6, kT0), "B"}},
     {{kSpecialStateAction, 0}, {kCopyAction, 2}},
     -1,
     0},
};

class Plans : public testing::TestWithParam<PlanCase> {
 protected:
  // Members are built in this order and destroyed in reverse, so the trace, the texts and the
  // error context are there before the job and outlive it.
  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job{3};
};

TEST_P(Plans, BookWhatTheWinnerNeedsInEachFolder) {
  const PlanCase& c = GetParam();
  CSlnDoItemSync* item = m_Job.Item("a");
  for (int i = 0; i < 3; ++i) {
    const Folder& folder = c.folders[i];
    // The table's state objects are shared for the whole program run. The item gets a duplicate,
    // so that setting a special state below does not write into the table; a null state stays null
    // and means missing.
    CSPtr state = folder.state ? DaValue::Duplicate(DaValue(folder.state)).GetSPtr() : CSPtr();
    m_Job.Now(item, i, state);
    if (folder.special)
      m_Job.Copy(item, i)->m_SyncItemCharacteristicsPtr->SetStorageSpecialState(folder.special);
    // The IDs are set by hand instead of by a comparison, so the row alone decides which folders
    // count as equal.
    m_Job.Copy(item, i)->m_SyncItemCompareID = DaValue(CID(folder.compareID));
  }
  if (c.absentDevice >= 0) m_Job.SetDeviceAbsent(c.absentDevice);
  if (c.runTree >= 0) {
    // The map leads from the folder to the root item's copy in that folder. A folder that is not a
    // key here gets no special state action in these rows.
    CTTPtr<CUnivMap> runTrees = MakeNewObject<CUnivMap>();
    runTrees->LSet(DaValue::Weak(m_Job.Folder(c.runTree)),
                   DaValue(CSPtr(m_Job.Copy(m_Job.rootItem.Peek(), c.runTree))));
    m_Job.job->m_RunTreesMapPtr = CSPtr(runTrees.Peek());
  }
  item->m_DaWinner = c.winner(m_Job);
  // This has to come after the states, IDs, absent device, run tree and winner are set, as the
  // plan is worked out from them.
  RecalculateItemActions(*item);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
  EXPECT_EQ(m_Job.Plan(item), c.plan);
  // The check for an empty plan must come first, since front() on an empty vector is undefined.
  // {special 0, copy 2} expects the flag 1, {delete 2} expects 0, and an empty plan expects 0 as
  // well.
  const bool deletesFirst = !c.plan.empty() && c.plan.front().action == kDeleteAction;
  EXPECT_EQ(item->m_bActionsAfterParent, !c.plan.empty() && !deletesFirst ? 1 : 0);
}

// The row's name becomes part of the test's name, so it must be unique and made of characters
// googletest accepts.
INSTANTIATE_TEST_SUITE_P(Winners, Plans, testing::ValuesIn(kPlans),
                         [](const auto& row) { return std::string(row.param.name); });

class Planner : public testing::Test {
 protected:
  void SetUp() override {
    m_Item = m_Job.Item("a");
    const char* ids[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      // The sizes are 100, 200 and 300 bytes and the IDs all differ, so whichever folder wins, the
      // other two need a copy and the booked bytes tell which file was chosen.
      m_Job.Now(m_Item, i, DecisionJob::File(100 * (i + 1), kT0));
      m_Job.Copy(m_Item, i)->m_SyncItemCompareID = DaValue(CID(ids[i]));
    }
  }
  // Reads the bytes booked for the folder's tree. The planning tests call it before any action has
  // run, so the figure comes from the plan and not from a transfer.
  uint64_t Written(int folder) {
    return m_Job.job->GetSuperTreeStatisticsValue(m_Job.Folder(folder)->m_cidTreeID,
                                                  kDataTransferred);
  }
  // The cast gives null when the action is of another type.
  CRecordedAction* Action(int folder) {
    return dynamic_cast<CRecordedAction*>(
        m_Item->m_spSlnItemActions->ActionFor(m_Job.Folder(folder)));
  }

  ScopedTraceMessages m_Trace;
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  DecisionJob m_Job{3};
  CSlnDoItemSync* m_Item = nullptr;
};

TEST_F(Planner, ReplanningTakesTheOldBookingsBack) {
  m_Item->m_DaWinner = DaValue::Weak(m_Job.Folder(0));
  RecalculateItemActions(*m_Item);
  // Folder 0's file of 100 bytes goes to two folders, which makes 200 in total.
  EXPECT_EQ(Written(1), 100u);
  EXPECT_EQ(Written(2), 100u);
  EXPECT_EQ(m_Job.job->m_nTotalBytes, 200u);

  m_Item->m_DaWinner = DaValue::Weak(m_Job.Folder(2));
  RecalculateItemActions(*m_Item);
  EXPECT_EQ(m_Job.Plan(m_Item), (std::vector<Booked>{{kCopyAction, 0}, {kCopyAction, 1}}));
  // The new winner's 300 bytes go to folders 0 and 1, 600 in total. Had the first plan not been
  // taken back, folder 1 would show 400, folder 2 still 100 and the total 800.
  EXPECT_EQ(Written(0), 300u);
  EXPECT_EQ(Written(1), 300u);
  EXPECT_EQ(Written(2), 0u);
  EXPECT_EQ(m_Job.job->m_nTotalBytes, 600u);

  // A stopping job keeps its books as they are.
  m_Job.job->m_bStopping = 1;
  m_Item->m_DaWinner = DaValue(WIN_NO_SYNC);
  RecalculateItemActions(*m_Item);
  // The plan itself is still emptied while the job stops; only the byte counts stay at 300 and
  // 600.
  EXPECT_TRUE(m_Job.Plan(m_Item).empty());
  EXPECT_EQ(Written(0), 300u);
  EXPECT_EQ(m_Job.job->m_nTotalBytes, 600u);
  m_Job.job->m_bStopping = 0;
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(Planner, ActionsRunOneAfterTheOther) {
  m_Item->m_DaWinner = DaValue::Weak(m_Job.Folder(0));
  RecalculateItemActions(*m_Item);
  CSlnItemActions* plan = m_Item->m_spSlnItemActions.Peek();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->CurrentState(), CSlnBase::kIdle);
  plan->SetTargetState(CSlnBase::kOperationDone);
  EXPECT_EQ(plan->CurrentState(), CSlnBase::kOperationRunning);
  CRecordedAction* first = Action(1);
  CRecordedAction* second = Action(2);
  // The test does not rely on which folder comes first, so it looks for the running action and
  // takes the other as the waiting one.
  const bool firstIsOne = first->CurrentState() == CSlnBase::kOperationRunning;
  CRecordedAction* running = firstIsOne ? first : second;
  CRecordedAction* waiting = firstIsOne ? second : first;
  EXPECT_EQ(running->CurrentState(), CSlnBase::kOperationRunning);
  EXPECT_LE(waiting->CurrentState(), CSlnBase::kIdle);
  // The argument true ends the action as failed, as FirstFailedAction shows below. The failure
  // must not keep the next action from starting.
  running->Finish(true);
  EXPECT_EQ(waiting->CurrentState(), CSlnBase::kOperationRunning);
  EXPECT_EQ(plan->CurrentState(), CSlnBase::kOperationRunning);
  waiting->Finish();
  // The plan counts as done even though one action failed; the failure has to be read separately.
  EXPECT_EQ(plan->CurrentState(), CSlnBase::kOperationDone);
  EXPECT_EQ(plan->FirstFailedAction(), running);
}

// With no action there is nothing that could report its end later, so the plan must reach the
// target state within the call.
TEST_F(Planner, NoActionsAreDoneAtOnce) {
  m_Item->m_DaWinner = DaValue(WIN_NO_SYNC);
  RecalculateItemActions(*m_Item);
  m_Item->m_spSlnItemActions->SetTargetState(CSlnBase::kOperationDone);
  EXPECT_EQ(m_Item->m_spSlnItemActions->CurrentState(), CSlnBase::kOperationDone);
}

// A storage that finds every item below its root and counts the folders it
// is asked to remove.
class CFolderRemovingStorage final : public FakeSystem<ISyncPhysicalSystem> {
 public:
  HRESULT GetSpecialPath(int32_t, ISyncPathAttribute** path) override {
    // By COM's rules the caller releases the pointer it receives, so the reference is added here.
    m_spRoot->AddRef();
    *path = static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    return S_OK;
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    // A null parent means directly below the root.
    ISyncPathAttribute* under =
        parent ? parent : static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    return CreateChildPathAttribute(under, name, path) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT DeleteCollection(ISyncPathAttribute*) override {
    // Only the call is counted; nothing is removed, and success is reported.
    ++m_nRemoved;
    return S_OK;
  }

  ComPtr<CTestRoot> m_spRoot = NewRoot({"share"});
  int m_nRemoved = 0;
};

// Folder 0 holds a file where folder 1 holds a folder with one file in it.
class FolderReplacedByAFile : public Planner {
 protected:
  // Replaces Planner's set-up without calling it. It is also called by hand in the last test, so
  // it must set every state, ID and winner anew.
  void SetUp() override {
    m_Job.Tree(1)->m_spStorage = ComPtr<ISyncPhysicalSystem>(m_spStorage.Get());
    m_Item = m_Job.Item("x");
    m_Child = m_Job.Item("inner", m_Item);
    m_Job.Now(m_Item, 0, DecisionJob::File(10, kT0));
    m_Job.Now(m_Item, 1, DecisionJob::Dir());
    m_Job.Now(m_Item, 2, DecisionJob::File(10, kT0));
    m_Job.Now(m_Child, 0, nullptr);
    m_Job.Now(m_Child, 1, DecisionJob::File(3, kT0));
    m_Job.Now(m_Child, 2, nullptr);
    for (int i = 0; i < 3; ++i) {
      // Folder 1 alone has a different ID, so the winning file of folder 0 is copied there and
      // folder 2 needs nothing.
      m_Job.Copy(m_Item, i)->m_SyncItemCompareID = DaValue(CID(i == 1 ? "FOLDER" : "FILE"));
      m_Job.Copy(m_Child, i)->m_SyncItemCompareID = DaValue(CID(i == 1 ? "INNER" : "NONE"));
    }
    m_Item->m_DaWinner = DaValue::Weak(m_Job.Folder(0));
    RecalculateItemActions(*m_Item);
    ASSERT_EQ(m_Job.Plan(m_Item), (std::vector<Booked>{{kCopyAction, 1}}));
  }
  void RunCopy() {
    m_Item->m_spSlnItemActions->SetTargetState(CSlnBase::kOperationDone);
    // A plan that keeps the folder may have dropped its copy, and then there is no action to
    // finish.
    if (CRecordedAction* copy = Action(1)) copy->Finish();
  }

  CSlnDoItemSync* m_Child = nullptr;
  ComPtr<CFolderRemovingStorage> m_spStorage{NewComObject<CFolderRemovingStorage>()};
};

TEST_F(FolderReplacedByAFile, OnceItsContentsWereDeletedTheFileTakesItsPlace) {
  // The winner has no such child, so the child is deleted in folder 1, the one place where it
  // exists.
  m_Child->m_DaWinner = DaValue::Weak(m_Job.Folder(0));
  RecalculateItemActions(*m_Child);
  ASSERT_EQ(m_Job.Plan(m_Child), (std::vector<Booked>{{kDeleteAction, 1}}));
  EXPECT_EQ(m_Child->m_bActionsAfterParent, 0);
  // The child's deletion must have finished before the parent's copy starts; otherwise the folder
  // still holds a file and the item fails, as the next test shows.
  m_Child->m_spSlnItemActions->SetTargetState(CSlnBase::kOperationDone);
  dynamic_cast<CRecordedAction*>(m_Child->m_spSlnItemActions->ActionFor(m_Job.Folder(1)))->Finish();
  RunCopy();
  // The planner runs on the loop's thread, which must never use a session:
  // the copy's own task removes the emptied folder on the storage's thread.
  EXPECT_EQ(m_spStorage->m_nRemoved, 0) << "the planner removed the folder itself";
  EXPECT_EQ(m_Item->m_spSlnItemActions->CurrentState(), CSlnBase::kOperationDone);
  EXPECT_EQ(m_Item->m_bNoItemError, 1);
  EXPECT_EQ(m_Job.Plan(m_Item), (std::vector<Booked>{{kCopyAction, 1}}));
  EXPECT_FALSE(m_Errors.HasError());
}

TEST_F(FolderReplacedByAFile, AFolderThatStillHoldsAnythingIsKeptAndTheItemFails) {
  // Each function leaves the child in folder 1 in a different way, and all must have the same
  // outcome for the parent.
  const std::function<void()> keepers[] = {
      // The child changed and is kept.
      [this] {
        m_Child->m_DaWinner = DaValue::Weak(m_Job.Folder(1));
        RecalculateItemActions(*m_Child);
      },
      // Excluded or hidden.
      [this] {
        m_Child->m_DaWinner = DaValue(WIN_NO_SYNC);
        RecalculateItemActions(*m_Child);
      },
      // Its deletion failed.
      [this] {
        m_Child->m_DaWinner = DaValue::Weak(m_Job.Folder(0));
        RecalculateItemActions(*m_Child);
        m_Child->m_spSlnItemActions->SetTargetState(CSlnBase::kOperationDone);
        dynamic_cast<CRecordedAction*>(m_Child->m_spSlnItemActions->ActionFor(m_Job.Folder(1)))
            ->Finish(true);
      },
  };
  for (const auto& keep : keepers) {
    // Each round needs the parent's copy booked again, because the round before ended with an
    // empty plan.
    SetUp();
    keep();
    RunCopy();
    EXPECT_EQ(m_Item->m_spSlnItemActions->CurrentState(), CSlnBase::kOperationDone);
    // The copy is gone from the plan, and the failure is marked on the item itself, not raised in
    // the error context.
    EXPECT_TRUE(m_Job.Plan(m_Item).empty());
    EXPECT_EQ(m_Item->m_bNoItemError, 0);
    EXPECT_FALSE(m_Errors.HasError());
  }
}

}  // namespace
}  // namespace qv::test
