/*
 * Runs background tasks end to end: a task added under a criterion goes through a lane to a worker
 * thread, and its owner hears of start, progress and completion on the user-interface thread.
 * Bodies note their runs in a locked journal, owners write a log, and the tests compare the two. A
 * test usually makes a criterion, adds tasks, lets blocked bodies go and pumps the message loop
 * until a given total of completions is reached. The last test checks how a result takes its text
 * from the thread's error info, without lane or loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorInfoTexts.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"
#include "platform/ComErrorInfo.h"
#include "platform/ComPtr.h"
#include "platform/DurableBatch.h"
#include "platform/Event.h"
#include "platform/FileCopy.h"
#include "platform/Format.h"
#include "tests/support/Files.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScratchFolder.h"

namespace {

class CTestCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CTestCriterion, CThreadCriterion)
 public:
  // The criterion classes here share one number, so it is the group key alone that tells their
  // groups apart.
  int64_t GetGroupNumber() const override { return 0; }
};

// Lets its lane hand three tasks to the worker at once.
class CRunAheadCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CRunAheadCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return 0; }
  size_t RunAhead() const override { return 3; }
};

// Lets its lane hand the worker two of the largest groups of copies at once,
// as a job's does.
class CTwoGroupsCriterion : public CThreadCriterion {
  QV_DECLARE_CLASS(CTwoGroupsCriterion, CThreadCriterion)
 public:
  int64_t GetGroupNumber() const override { return 0; }
  size_t RunAhead() const override { return 2 * qv::DurableBatch::kLargestGroup; }
};

// The bodies' side: which task ran on which worker, in order.
class WorkerJournal {
 public:
  // Called on workers while the test thread may be reading, hence the lock. An index noted twice
  // appears twice in the order but keeps only its latest thread.
  void Note(int index) {
    const std::lock_guard lock(m_Mutex);
    m_Order.push_back(index);
    m_Threads[index] = std::this_thread::get_id();
  }
  std::vector<int> Order() {
    const std::lock_guard lock(m_Mutex);
    return m_Order;
  }
  // The lookup inserts a default id for an index that never ran. Two such ids compare equal, so a
  // comparison of threads means something only together with a check of the order.
  std::thread::id ThreadOf(int index) {
    const std::lock_guard lock(m_Mutex);
    return m_Threads[index];
  }

 private:
  std::mutex m_Mutex;
  std::vector<int> m_Order;
  std::map<int, std::thread::id> m_Threads;
};

// A body whose work is a function supplied by the test. It refers to the journal without owning
// it, so the journal has to outlive it.
class CTestBody : public CBackgroundTask {
 public:
  using Work = std::function<void(CTestBody&)>;

  CTestBody(WorkerJournal& journal, int index, Work work, bool wantsProgress)
      : m_Journal(journal),
        m_nIndex(index),
        m_Work(std::move(work)),
        m_bWantsProgress(wantsProgress) {}

  void Run() override {
    // Noted before the work begins, so a body that blocks or throws is in the journal all the
    // same.
    m_Journal.Note(m_nIndex);
    if (m_Work) m_Work(*this);
  }
  void Cancel() override {
    // The base class is told first, so a body woken by the event finds the base's part of the
    // cancellation already done.
    CBackgroundTask::Cancel();
    m_Cancelled.Set();
  }
  int WantsProgressEvent() override { return m_bWantsProgress ? 1 : 0; }
  bool JoinsDurableBatch() const override { return m_bJoins; }

  // To be set before the task is added; after that a worker may already be dealing with the body.
  bool m_bJoins = false;
  // Manual reset, so it stays set and lets through everyone who waits on it, other bodies
  // included.
  qv::Event m_Cancelled{qv::EventReset::kManual};
  int m_nProgress = 0;  // under the progress lock
  // This flag and the next are written by the body on its worker and read by the test once the
  // completion has arrived, so they take no lock.
  bool m_bCancelledAtPoll = false;
  bool m_bPausedAtPoll = false;

 private:
  WorkerJournal& m_Journal;
  int m_nIndex;
  Work m_Work;
  bool m_bWantsProgress;
};

// The user-interface side: what the owners were told, in order.
struct OwnerLog {
  std::vector<std::string> entries;
  size_t finished = 0;
  // The completion that brings the finished count to exactly this number ends the loop. The count
  // runs on through the whole test: after one completed task, a value of 2 waits for one more.
  size_t quitAfter = 0;
  bool offUiThread = false;
  // The log is built with the fixture, on the thread that later pumps the loop, so the id taken
  // here is that of the user-interface thread.
  std::thread::id uiThread = std::this_thread::get_id();
};

// Receives the callbacks of one task. The owner keeps its task alive but not the other way round,
// which is what lets a test destroy an owner whose task is still queued.
class CTaskOwner : public CStdFunc {
  QV_DECLARE_CLASS(CTaskOwner, CStdFunc)
 public:
  OwnerLog* m_pLog = nullptr;
  int m_nIndex = 0;
  CSPtr m_spTask;
  bool m_bFailBeforeStart = false;
  int m_nProgressSeen = 0;

  // The cast is unchecked, as is the one in Body: m_spTask must hold a task made by NewTask, with
  // a CTestBody inside.
  CThreadTaskFunc* Task() const { return static_cast<CThreadTaskFunc*>(m_spTask.Get()); }
  CTestBody& Body() const { return *static_cast<CTestBody*>(Task()->Body()); }

  void MOnBeforeThreadTaskStarted(DaValueList&, DaValueList&) {
    Note("before");
    // Raising an error here is how an owner refuses its task: the body is not run, its result
    // becomes kTaskNotStarted, and the owner is still told of a completion.
    if (m_bFailBeforeStart)
      AddGeneralError("General Error: test:1:CTaskOwner:OnBeforeThreadTaskStarted");
  }
  void MOnAfterThreadTaskFinished(DaValueList&, DaValueList&) {
    Note("after");
    if (++m_pLog->finished == m_pLog->quitAfter) CMessageLoop::Instance().Queue().PostQuit(0);
  }
  void MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
    Note("progress");
    // The worker may be writing the value at this moment, so it is read under the body's progress
    // lock.
    const std::lock_guard lock(Body().ProgressLock());
    m_nProgressSeen = Body().m_nProgress;
  }

 private:
  void Note(const char* what) {
    // Accumulated with or, so a single call on a wrong thread stays visible to the end of the
    // test.
    m_pLog->offUiThread |= std::this_thread::get_id() != m_pLog->uiThread;
    m_pLog->entries.push_back(qv::Format("%s %d", what, m_nIndex));
  }
};

}  // namespace

// NewCriterion makes its criteria through CreateObjectByClassKey and not with new, so their
// classes have to be registered.
QV_REGISTER_CLASS(CTestCriterion)
QV_REGISTER_CLASS(CRunAheadCriterion)
QV_REGISTER_CLASS(CTwoGroupsCriterion)
QV_REGISTER_METHOD(CTaskOwner, OnBeforeThreadTaskStarted)
QV_REGISTER_METHOD(CTaskOwner, OnAfterThreadTaskFinished)
QV_REGISTER_METHOD(CTaskOwner, OnWin32ObjectSignaled)

namespace {

using Entries = std::vector<std::string>;
using Order = std::vector<int>;

// How many more worker threads may start. With 1, the first call starts a thread and leaves 0, and
// the second returns false without calling Start. A refused call lowers the number too, so a test
// sets it anew for each phase.
int g_threadBudget = 0;
bool StartWithinBudget(CWorkerThread& worker) { return g_threadBudget-- > 0 && worker.Start(); }

class BackgroundOperationTest : public testing::Test {
 protected:
  // The operation is a global object of the thread, created for each test so that lanes and
  // workers do not carry over from the one before.
  void SetUp() override {
    CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
    m_pOperation = CBackgroundOperation::Find();
    ASSERT_NE(m_pOperation, nullptr);
  }
  void TearDown() override {
    // Bodies still blocked, for instance after a failed assertion, are let go first; otherwise
    // ending the pool would wait for workers that cannot finish.
    m_Release.Set();
    // Putting an empty value in its place ends the operation while the journal, the log and the
    // owners still exist.
    SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  }

  // Criteria given the same group name share a lane. The returned pointer is borrowed: m_Objects
  // keeps the criterion until Forget or the end of the fixture.
  template <typename Criterion = CTestCriterion>
  Criterion* NewCriterion(const char* groupName) {
    CSPtr created = CreateObjectByClassKey(Criterion::ClassKey());
    auto* criterion = static_cast<Criterion*>(created.Get());
    criterion->SetGroupKey(CID(groupName));
    m_Objects.push_back(created);
    return criterion;
  }
  // Builds an owner, its task and a body around the given work; nothing runs before Add. With
  // empty work the body only notes its index. Each index should be used once in a test, since
  // Owner finds just the latest owner made for it.
  CTaskOwner* NewTask(int index, CTestBody::Work work = {}, bool wantsProgress = false) {
    auto* owner = new CTaskOwner();
    m_Objects.emplace_back(owner);
    owner->m_pLog = &m_Log;
    owner->m_nIndex = index;
    owner->m_spTask = CThreadTaskFunc::Create(
        owner, std::make_unique<CTestBody>(m_Journal, index, work, wantsProgress));
    m_Owners[index] = owner;
    return owner;
  }
  // Gives up the fixture's reference, which destroys the object if nothing else holds it. For an
  // owner the raw pointer in m_Owners stays behind, so Owner must not be used for that index
  // afterwards.
  void Forget(CFunc* object) {
    std::erase_if(m_Objects, [&](const CSPtr& held) { return held.Get() == object; });
  }
  CTaskOwner& Owner(int index) { return *m_Owners.at(index); }

  // The answer is 1 once the task is taken, even if it then fails to start, and 0 if no worker
  // could be had for it or the criterion is gone.
  int Add(CTaskOwner* owner, CThreadCriterion* criterion) {
    return m_pOperation->AddTask(owner->Task(), criterion);
  }
  // The number is the total since the test began and must still lie ahead: the owner compares for
  // equality, so a total already passed would end no loop. The 0 that tests expect back is the
  // code the owner posts.
  int RunUntilFinished(size_t finished) {
    m_Log.quitAfter = finished;
    return RunUntilQuit();
  }
  CContextDefinition* LaneOf(const CThreadCriterion* criterion) const {
    return m_pOperation->FindContextByCriterion(*criterion);
  }
  CThreadPool& Pool() { return m_pOperation->Pool(); }

  // All blocked bodies share one manual-reset event, so a single Set frees them together, and
  // those that start later do not stop at it.
  CTestBody::Work Block() {
    return [this](CTestBody&) { m_Release.Wait(); };
  }
  // Such a body ends only through Cancel, so its completion proves that the cancellation reached
  // it.
  static CTestBody::Work WaitForCancel() {
    return [](CTestBody& body) { body.m_Cancelled.Wait(); };
  }

  // Borrowed from the global object, so it must not be used once that has been cleared.
  CBackgroundOperation* m_pOperation = nullptr;
  WorkerJournal m_Journal;
  OwnerLog m_Log;
  qv::Event m_Release{qv::EventReset::kManual};  // lets blocked bodies go on
  std::map<int, CTaskOwner*> m_Owners;
  // Declared last and therefore destroyed first: the owners and their bodies go while the journal
  // and log they refer to are still there.
  std::vector<CSPtr> m_Objects;
};

TEST_F(BackgroundOperationTest,
       TasksOfOneGroupKeyRunInOrderOnOneWorkerAndOwnersAreToldOnTheUiThread) {
  CTestCriterion* first = NewCriterion("G_Shared");
  CTestCriterion* second = NewCriterion("G_Shared");
  // Tasks 0, 2 and 4 go in through one criterion and 1 and 3 through the other, so an order kept
  // per object instead of per key would show in the journal.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Add(NewTask(i), i % 2 ? second : first), 1);
  EXPECT_EQ(RunUntilFinished(5), 0);

  EXPECT_EQ(m_Journal.Order(), (Order{0, 1, 2, 3, 4}));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(m_Journal.ThreadOf(i), m_Journal.ThreadOf(0));
  EXPECT_NE(m_Journal.ThreadOf(0), std::this_thread::get_id());
  // This criterion does not raise RunAhead, so the lane hands out one task at a time and an owner
  // hears of its start only after the previous task's completion.
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "after 0", "before 1", "after 1", "before 2",
                                    "after 2", "before 3", "after 3", "before 4", "after 4"}));
  EXPECT_FALSE(m_Log.offUiThread);
  EXPECT_FALSE(first->WorkerKey().IsNull());
  EXPECT_EQ(first->WorkerKey(), second->WorkerKey());
  EXPECT_EQ(Pool().WorkerCount(), 1u);
  EXPECT_EQ(m_pOperation->ContextCount(), 1u);
}

TEST_F(BackgroundOperationTest,
       AtMostTenLanesExistAndNewCriteriaJoinTheLeastLoadedFirstInKeyOrder) {
  std::vector<CTestCriterion*> bound;
  for (int i = 0; i < 10; ++i) {
    bound.push_back(NewCriterion(qv::Format("G_%d", i).c_str()));
    // The blocked bodies keep all ten lanes occupied, so where the next criteria go depends on the
    // load and not on which task happened to end first.
    ASSERT_EQ(Add(NewTask(i, Block()), bound.back()), 1);
  }
  EXPECT_EQ(Pool().WorkerCount(), CThreadPool::kMaxWorkers);
  EXPECT_EQ(m_pOperation->ContextCount(), 10u);
  std::vector<CID> keys;
  for (const CTestCriterion* criterion : bound) keys.push_back(criterion->WorkerKey());
  // Among equally loaded lanes the lowest key in byte order wins. The lanes were not necessarily
  // made in that order, so the keys are sorted to know which comes first.
  std::sort(keys.begin(), keys.end(), CIDByteOrder());

  CTestCriterion* eleventh = NewCriterion("G_10");
  ASSERT_EQ(Add(NewTask(10), eleventh), 1);
  EXPECT_EQ(eleventh->WorkerKey(), keys[0]);  // all lanes serve one criterion
  CTestCriterion* twelfth = NewCriterion("G_11");
  ASSERT_EQ(Add(NewTask(11), twelfth), 1);
  EXPECT_EQ(twelfth->WorkerKey(), keys[1]);  // the first lane serves two now
  EXPECT_EQ(Pool().WorkerCount(), CThreadPool::kMaxWorkers);

  m_Release.Set();
  EXPECT_EQ(RunUntilFinished(12), 0);
  const Order order = m_Journal.Order();
  // Finds the blocked task whose lane the late one joined. Task i belongs to criterion i, so the
  // position in bound is also the index in the journal; the late task must have the same thread
  // and a later place.
  for (int late : {10, 11}) {
    const auto lane =
        std::find_if(bound.begin(), bound.end(), [&](const CTestCriterion* criterion) {
          return criterion->WorkerKey() == (late == 10 ? eleventh : twelfth)->WorkerKey();
        });
    const int first = static_cast<int>(lane - bound.begin());
    EXPECT_EQ(m_Journal.ThreadOf(late), m_Journal.ThreadOf(first));
    EXPECT_GT(std::find(order.begin(), order.end(), late),
              std::find(order.begin(), order.end(), first));
  }
}

TEST_F(BackgroundOperationTest,
       StoppingACriterionCancelsItsRunningTaskDropsTheQueuedOnesAndTheCompletionArrives) {
  CTestCriterion* criterion = NewCriterion("G_Job");
  ASSERT_EQ(Add(NewTask(0, WaitForCancel()), criterion), 1);
  ASSERT_EQ(Add(NewTask(1), criterion), 1);
  ASSERT_EQ(Add(NewTask(2), criterion), 1);
  CContextDefinition* lane = LaneOf(criterion);
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane->QueuedCount(), 2u);

  EXPECT_EQ(lane->RemoveCriterion(criterion, 0), 0);
  EXPECT_EQ(lane->QueuedCount(), 0u);
  // One completion is awaited for three tasks: the owners of the two dropped ones hear neither of
  // a start nor of an end.
  EXPECT_EQ(RunUntilFinished(1), 0);
  EXPECT_TRUE(Owner(0).Body().IsCancelled());
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "after 0"}));

  // The criterion stays bound: its next task runs in the same lane.
  EXPECT_EQ(LaneOf(criterion), lane);
  ASSERT_EQ(Add(NewTask(3), criterion), 1);
  // The total runs on from the first pump: task 0 was the first completion and task 3 is the
  // second.
  EXPECT_EQ(RunUntilFinished(2), 0);
  EXPECT_EQ(m_Journal.Order(), (Order{0, 3}));
  EXPECT_EQ(m_Journal.ThreadOf(3), m_Journal.ThreadOf(0));
}

// Where each entry is in the owners' log.
size_t PlaceOf(const Entries& entries, const std::string& entry) {
  // An entry that is missing yields the length of the log, beyond every real place. As the left
  // side of a less-than check it fails, but on the right side it would pass unnoticed.
  return static_cast<size_t>(std::find(entries.begin(), entries.end(), entry) - entries.begin());
}

TEST_F(BackgroundOperationTest,
       HandedTasksRunBackToBackWithoutTheUiThreadAndTheirOwnersAreToldInOrder) {
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  qv::Event thirdRan{qv::EventReset::kManual};
  // Task 0 blocks, so the split into three handed and three queued tasks holds still while it is
  // checked.
  ASSERT_EQ(Add(NewTask(0, Block()), criterion), 1);
  ASSERT_EQ(Add(NewTask(1), criterion), 1);
  ASSERT_EQ(Add(NewTask(2, [&thirdRan](CTestBody&) { thirdRan.Set(); }), criterion), 1);
  for (int i = 3; i < 6; ++i) ASSERT_EQ(Add(NewTask(i), criterion), 1);
  CContextDefinition* lane = LaneOf(criterion);
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane->HandedCount(), 3u);
  EXPECT_EQ(lane->QueuedCount(), 3u);
  // Owners hear of the start when their task is handed over, not when its body begins: all three
  // have been told although task 0 still blocks.
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "before 1", "before 2"}));

  // This thread serves no loop here: the worker goes on by itself.
  m_Release.Set();
  EXPECT_TRUE(thirdRan.Wait(std::chrono::seconds(20)));
  // Only the handed tasks could run without the loop; tasks 3 to 5 get their turn while it is
  // pumped.
  EXPECT_EQ(RunUntilFinished(6), 0);

  EXPECT_EQ(m_Journal.Order(), (Order{0, 1, 2, 3, 4, 5}));
  for (int i = 0; i < 6; ++i) {
    const size_t after = PlaceOf(m_Log.entries, qv::Format("after %d", i));
    EXPECT_LT(PlaceOf(m_Log.entries, qv::Format("before %d", i)), after) << i;
    // Starts of later tasks may fall between completions of earlier ones, so the whole log is not
    // compared, only the order that is fixed.
    if (i > 0) {
      EXPECT_LT(PlaceOf(m_Log.entries, qv::Format("after %d", i - 1)), after) << i;
    }
  }
  // Six starts and six completions. The total also catches a missing completion, which the check
  // of each start against it would let pass.
  EXPECT_EQ(m_Log.entries.size(), 12u);
  EXPECT_FALSE(m_Log.offUiThread);
  EXPECT_EQ(lane->HandedCount(), 0u);
}

TEST_F(BackgroundOperationTest,
       StoppingALaneWithHandedTasksCancelsTheRunningOneAndTakesBackThoseNotStarted) {
  // Remembered to show that the tasks taken back leave no handle registered in the loop.
  const size_t handles = CMessageLoop::Instance().RegisteredCount();
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  ASSERT_EQ(Add(NewTask(0, WaitForCancel()), criterion), 1);
  for (int i = 1; i < 4; ++i) ASSERT_EQ(Add(NewTask(i), criterion), 1);
  CContextDefinition* lane = LaneOf(criterion);
  ASSERT_NE(lane, nullptr);
  ASSERT_EQ(lane->HandedCount(), 3u);

  EXPECT_EQ(lane->RemoveCriterion(criterion, 0), 0);
  // Of the three handed tasks the running one remains. The two behind it are taken back, and the
  // fourth, still queued, is dropped.
  EXPECT_EQ(lane->HandedCount(), 1u);
  EXPECT_EQ(lane->QueuedCount(), 0u);
  EXPECT_EQ(RunUntilFinished(1), 0);
  EXPECT_TRUE(Owner(0).Body().IsCancelled());
  // Tasks 1 and 2 were announced when they were handed over, but being taken back brings their
  // owners no completion.
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "before 1", "before 2", "after 0"}));
  EXPECT_EQ(m_Journal.Order(), (Order{0}));
  EXPECT_EQ(CMessageLoop::Instance().RegisteredCount(), handles);

  // The taken-back bodies never run; the lane serves the criterion's next task.
  ASSERT_EQ(Add(NewTask(4), criterion), 1);
  EXPECT_EQ(RunUntilFinished(2), 0);
  EXPECT_EQ(m_Journal.Order(), (Order{0, 4}));
  EXPECT_EQ(m_Journal.ThreadOf(4), m_Journal.ThreadOf(0));
}

// Handed copies leave their ends to one batch: none is reported finished
// before the whole batch is settled, each gets the answer its end gave, and a
// body outside the batch runs only after every end before it.
TEST_F(BackgroundOperationTest, BatchedBodiesFinishTogetherInOrderBeforeTheNextOtherBody) {
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  // Makes a body that leaves its end to the worker's batch. The end notes 100 plus the index, so
  // the journal tells runs from ends: 1 is the run of task 1 and 101 its end.
  const auto deferring = [this](int index, qv::HRESULT answer) {
    return [this, index, answer](CTestBody& body) {
      // Holds the worker until all four tasks are added, so the three handed ones are waiting
      // together when the batch begins.
      if (index == 0) m_Release.Wait();
      qv::DurableBatch* batch = qv::DurableBatch::OnThisThread();
      // Without a batch on this thread nothing can be deferred; the failure then shows up in the
      // result checked below.
      if (!batch) return body.SetResult(qv::E_FAIL);
      batch->Defer({}, qv::Format("final %d", index), [this, index, answer](qv::HRESULT) {
        m_Journal.Note(100 + index);
        return answer;
      });
      // Called after Run has returned, so it captures only the body, which its task keeps alive,
      // and nothing from this frame.
      batch->ReportLast([&body](qv::HRESULT settled) { body.SetResult(settled); });
    };
  };
  // Returned by the middle end alone, to show that one refusal changes neither the answer before
  // it nor the one after it.
  constexpr qv::HRESULT kRefused = static_cast<qv::HRESULT>(0x80070005);
  for (int i = 0; i < 3; ++i) {
    CTaskOwner* owner = NewTask(i, deferring(i, i == 1 ? kRefused : qv::S_OK));
    owner->Body().m_bJoins = true;
    ASSERT_EQ(Add(owner, criterion), 1);
  }
  ASSERT_EQ(Add(NewTask(3), criterion), 1);
  m_Release.Set();
  EXPECT_EQ(RunUntilFinished(4), 0);
  EXPECT_EQ(m_Journal.Order(), (Order{0, 1, 2, 100, 101, 102, 3}));
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "before 1", "before 2", "after 0", "after 1",
                                    "after 2", "before 3", "after 3"}));
  EXPECT_EQ(Owner(0).Body().Result(), qv::S_OK);
  EXPECT_EQ(Owner(1).Body().Result(), kRefused);
  EXPECT_EQ(Owner(2).Body().Result(), qv::S_OK);
}

// Set once the next group has grown past a group's size; the first group's
// flush waits for it.
qv::Event g_nextGroupGrew{qv::EventReset::kManual};
// Cleared when the wait below runs out, and checked after all copies have completed.
bool g_flushHeldLongEnough = true;

// The event stays set once the next group has grown, so only flushes up to that moment are held
// and later ones pass straight through.
int HoldTheFlushUntilTheNextGroupGrew(uint64_t, uint64_t) {
  // Bounded, so that a worker that does not overlap fails instead of hanging.
  if (!g_nextGroupGrew.Wait(std::chrono::seconds(60))) g_flushHeldLongEnough = false;
  return 0;
}

// While one group of copies is made durable, the worker writes the next, and
// a slow flush lets it grow past a group's size instead of keeping the worker
// waiting; each copy still takes its name only after its own group's flush,
// in the order run, with its own answer.
TEST_F(BackgroundOperationTest, TheNextGroupOfCopiesIsWrittenWhileOneIsFlushed) {
  constexpr int kGroup = static_cast<int>(qv::DurableBatch::kGroupSize);
  // The first copy beyond a second group's size.
  constexpr int kGrown = 2 * kGroup;
  const qv::test::ScratchFolder scratch;
  auto* criterion = NewCriterion<CTwoGroupsCriterion>("G_Job");
  const auto copy = [&](int index) {
    return [this, &scratch, index](CTestBody& body) {
      const std::string temp = scratch / qv::Format("t%d", index);
      const std::string final = scratch / qv::Format("f%d", index);
      qv::test::WriteFile(temp, qv::Format("copy %d", index));
      // The worker gets to this index during the first flush only if it goes on writing meanwhile.
      // If it waited for the flush instead, the hook would run into its time limit and clear the
      // flag.
      if (index == kGrown) g_nextGroupGrew.Set();
      qv::DurableBatch* batch = qv::DurableBatch::OnThisThread();
      if (!batch) return body.SetResult(qv::E_FAIL);
      // The final name is given in the deferred end, after the flush. If the flush failed, its
      // error becomes the copy's answer and the file keeps its temporary name.
      batch->Defer(temp, final, [this, index, temp, final](qv::HRESULT flushed) {
        m_Journal.Note(1000 + index);
        return qv::Failed(flushed) ? flushed : qv::ReplaceByRename(temp, final);
      });
      batch->ReportLast([&body](qv::HRESULT settled) { body.SetResult(settled); });
    };
  };
  // Both are globals and would keep their values from an earlier run of this test in the same
  // process.
  g_nextGroupGrew.Reset();
  g_flushHeldLongEnough = true;
  qv::SetFileCopyWriteHookForTests(HoldTheFlushUntilTheNextGroupGrew);
  for (int i = 0; i < 3 * kGroup; ++i) {
    CTaskOwner* owner = NewTask(i, copy(i));
    owner->Body().m_bJoins = true;
    ASSERT_EQ(Add(owner, criterion), 1);
  }
  EXPECT_EQ(RunUntilFinished(3 * kGroup), 0);
  qv::SetFileCopyWriteHookForTests(nullptr);

  EXPECT_TRUE(g_flushHeldLongEnough) << "the next group waited for the first one's flush";
  const Order order = m_Journal.Order();
  const auto placeOf = [&](int entry) { return std::find(order.begin(), order.end(), entry); };
  // Entry 1000 is the end of copy 0. The first copy beyond two group sizes must have been run
  // before it.
  EXPECT_LT(placeOf(kGrown), placeOf(1000)) << "the next group did not grow during a flush";
  // Ends are noted as 1000 plus the index. This tells them from runs only while three groups hold
  // no more than 1000 copies.
  Order finishes;
  std::copy_if(order.begin(), order.end(), std::back_inserter(finishes),
               [](int entry) { return entry >= 1000; });
  ASSERT_EQ(finishes.size(), static_cast<size_t>(3 * kGroup));
  EXPECT_TRUE(std::is_sorted(finishes.begin(), finishes.end()));
  for (int i = 0; i < 3 * kGroup; ++i) {
    EXPECT_EQ(Owner(i).Body().Result(), qv::S_OK) << i;
    EXPECT_EQ(qv::test::ReadFile(scratch / qv::Format("f%d", i)), qv::Format("copy %d", i)) << i;
  }
}

TEST_F(BackgroundOperationTest, ProgressOfEveryHandedTaskReachesItsOwnerBeforeItsCompletion) {
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  // The published values are 10, 11 and 12. An owner that is not told keeps its initial 0 and
  // fails the check.
  const auto publish = [](int value) {
    return [value](CTestBody& body) {
      {
        const std::lock_guard lock(body.ProgressLock());
        body.m_nProgress = value;
      }
      body.SignalProgress();
    };
  };
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Add(NewTask(i, publish(10 + i), true), criterion), 1);
  EXPECT_EQ(RunUntilFinished(3), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Owner(i).m_nProgressSeen, 10 + i) << i;
    EXPECT_LT(PlaceOf(m_Log.entries, qv::Format("progress %d", i)),
              PlaceOf(m_Log.entries, qv::Format("after %d", i)))
        << i;
  }
}

TEST_F(BackgroundOperationTest, OnlyTheOwnerOfATaskThatSignalledIsToldOfProgress) {
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  const auto signal = [](CTestBody& body) {
    {
      const std::lock_guard lock(body.ProgressLock());
      body.m_nProgress = 7;
    }
    body.SignalProgress();
  };
  // All three bodies ask for progress events, but only task 1 signals; the other two have no work.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(Add(NewTask(i, i == 1 ? CTestBody::Work(signal) : CTestBody::Work(), true),
                  criterion),
              1);
  EXPECT_EQ(RunUntilFinished(3), 0);
  EXPECT_EQ(Owner(1).m_nProgressSeen, 7);
  // A place equal to the length of the log means that the entry is absent.
  for (const int quiet : {0, 2})
    EXPECT_EQ(PlaceOf(m_Log.entries, qv::Format("progress %d", quiet)), m_Log.entries.size())
        << quiet;
}

// A body that marks progress a thousand times in a row has its owner told a
// few times a second at most, and its last mark still reaches the owner
// while it runs.
TEST_F(BackgroundOperationTest, ProgressMarkedOftenReachesItsOwnerAFewTimesASecond) {
  auto* criterion = NewCriterion<CRunAheadCriterion>("G_Job");
  constexpr int kMarks = 1000;
  std::chrono::steady_clock::duration running{};
  bool lastSeenWhileRunning = false;
  // Captures the test's locals by reference. They are still there when it runs, since the test
  // pumps the loop until this task has completed.
  const auto chatty = [&](CTestBody& body) {
    const auto start = std::chrono::steady_clock::now();
    for (int mark = 1; mark <= kMarks; ++mark) {
      {
        const std::lock_guard lock(body.ProgressLock());
        body.m_nProgress = mark;
      }
      body.SignalProgress();
    }
    // Keeps the body running until its owner has seen mark 1000, so the last mark cannot arrive
    // merely along with the completion. The limit turns a lost mark into a failure instead of a
    // hang.
    for (const auto limit = start + std::chrono::seconds(60);
         !lastSeenWhileRunning && std::chrono::steady_clock::now() < limit;
         std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      // The owner writes m_nProgressSeen under this same lock, which is what allows the worker to
      // read it here.
      const std::lock_guard lock(body.ProgressLock());
      lastSeenWhileRunning = Owner(0).m_nProgressSeen == kMarks;
    }
    running = std::chrono::steady_clock::now() - start;
  };
  ASSERT_EQ(Add(NewTask(0, chatty, true), criterion), 1);
  EXPECT_EQ(RunUntilFinished(1), 0);
  EXPECT_TRUE(lastSeenWhileRunning);
  const auto told = std::count(m_Log.entries.begin(), m_Log.entries.end(), "progress 0");
  // Once per started twentieth of a second, and once more at the completion.
  EXPECT_LE(told, running / std::chrono::milliseconds(50) + 2) << told << " times";
}

// The parameter says whether another task is added while the release is pending. Without one the
// lane ends after its running task; with one the release is called off.
class ReleaseTest : public BackgroundOperationTest, public testing::WithParamInterface<bool> {};

TEST_P(ReleaseTest,
       ReleasingTheOnlyCriterionOfARunningLaneWaitsForItsTaskUnlessNewWorkCancelsTheRelease) {
  const bool queueMore = GetParam();
  CTestCriterion* criterion = NewCriterion("G_Job");
  ASSERT_EQ(Add(NewTask(0, Block()), criterion), 1);
  // An extra reference, so that the lane can still be examined after the operation has dropped it.
  const CSPtr lane(LaneOf(criterion));
  auto* context = static_cast<CContextDefinition*>(lane.Get());
  const CWorkerThread* worker = context->Worker();

  // The request is accepted at once, but a running task only leaves it pending, and until then the
  // criterion keeps its worker key.
  EXPECT_EQ(m_pOperation->ReleaseCriterion(criterion, 1), 1);
  EXPECT_TRUE(context->IsReleasePending());
  EXPECT_FALSE(criterion->WorkerKey().IsNull());
  if (queueMore) {
    ASSERT_EQ(Add(NewTask(1), criterion), 1);
    EXPECT_FALSE(context->IsReleasePending());
    EXPECT_TRUE(criterion->WorkerKey().IsNull());
    // Calling off the release does not restore the binding: the lane serves no criterion now and
    // yet holds the new task, which runs on the same worker.
    EXPECT_EQ(context->CriterionCount(), 0u);
    EXPECT_EQ(context->QueuedCount(), 1u);
  }
  m_Release.Set();
  EXPECT_EQ(RunUntilFinished(queueMore ? 2 : 1), 0);

  if (queueMore) {
    EXPECT_EQ(m_Journal.ThreadOf(1), m_Journal.ThreadOf(0));
    EXPECT_EQ(context->Worker(), worker);
    EXPECT_EQ(m_pOperation->ContextCount(), 1u);
    EXPECT_EQ(Pool().IdleCount(), 0u);
  } else {
    // The worker outlives its lane. It goes back to the pool, where it counts as idle.
    EXPECT_EQ(context->Worker(), nullptr);
    EXPECT_TRUE(criterion->WorkerKey().IsNull());
    EXPECT_EQ(m_pOperation->ContextCount(), 0u);
    EXPECT_EQ(Pool().IdleCount(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(BackgroundOperation, ReleaseTest, testing::Bool());

TEST_F(BackgroundOperationTest,
       ATaskWhoseOwnerFailsBeforeItsStartIsToldOfAFailedResultAndTheNextTaskRuns) {
  CTestCriterion* criterion = NewCriterion("G_Job");
  CTaskOwner* refusing = NewTask(0);
  refusing->m_bFailBeforeStart = true;
  {
    // The owner's refusal raises its error while Add is still running, so this context receives
    // it. Add answers 1 nevertheless, because the task was taken.
    ScopedErrorContext caller;
    ASSERT_EQ(Add(refusing, criterion), 1);
    ASSERT_EQ(Add(NewTask(1), criterion), 1);
    EXPECT_TRUE(caller.HasError());
  }
  EXPECT_EQ(RunUntilFinished(2), 0);
  // The refused owner hears of both start and completion although index 0 is missing from the
  // journal; the next task starts only after that.
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "after 0", "before 1", "after 1"}));
  EXPECT_EQ(m_Journal.Order(), (Order{1}));
  EXPECT_EQ(Owner(0).Body().Result(), kTaskNotStarted);
  EXPECT_EQ(Owner(1).Body().Result(), qv::S_OK);
}

TEST_F(BackgroundOperationTest,
       ALaneWhoseFinishedEventCannotBeRegisteredDropsItsTasksInsteadOfStalling) {
  CMessageLoop& loop = CMessageLoop::Instance();
  std::vector<std::unique_ptr<qv::Event>> fillers;
  const CSPtr fillerOwner(new CTaskOwner());
  // Takes up every handle the loop can hold. The filler events are not set, so they occupy places
  // without calling their owner.
  while (loop.RegisteredCount() < CMessageLoop::kMaxHandles) {
    fillers.push_back(std::make_unique<qv::Event>(qv::EventReset::kAuto));
    ASSERT_EQ(loop.RegisterWin32Object(*fillers.back(), fillerOwner.Get()), 1);
  }
  CTestCriterion* criterion = NewCriterion("G_Job");
  {
    ScopedErrorContext caller;
    // The task is taken and then dropped, so the answer is still 1; the failure shows as an error
    // in the caller's context and as kTaskNotStarted in the body.
    EXPECT_EQ(Add(NewTask(0), criterion), 1);
    EXPECT_EQ(Add(NewTask(1), criterion), 1);
    EXPECT_TRUE(caller.HasError());
  }
  CContextDefinition* lane = LaneOf(criterion);
  ASSERT_NE(lane, nullptr);
  EXPECT_EQ(lane->CurrentTask(), nullptr);
  EXPECT_EQ(lane->QueuedCount(), 0u);
  for (int i : {0, 1}) EXPECT_EQ(Owner(i).Body().Result(), kTaskNotStarted);

  for (const auto& filler : fillers) loop.UnregisterWin32Object(*filler);
  ASSERT_EQ(Add(NewTask(2), criterion), 1);
  // A total of 1 also shows that the owners of tasks 0 and 1 were told of no completion: otherwise
  // the count would already be at 2 and this pump would miss its end.
  EXPECT_EQ(RunUntilFinished(1), 0);
  EXPECT_EQ(m_Journal.Order(), (Order{2}));
}

TEST_F(BackgroundOperationTest,
       ABodyThatThrowsFailsWithTheAbnormalTerminationMessageAndItsWorkerGoesOn) {
  CTestCriterion* criterion = NewCriterion("G_Job");
  ASSERT_EQ(Add(NewTask(0, [](CTestBody&) { throw std::runtime_error("broken body"); }), criterion),
            1);
  ASSERT_EQ(Add(NewTask(1), criterion), 1);
  EXPECT_EQ(RunUntilFinished(2), 0);

  const CTestBody& crashed = Owner(0).Body();
  EXPECT_EQ(crashed.Result(), qv::E_FAIL);
  // The file name in the middle of the message is not fixed, so only its beginning and end are
  // compared.
  EXPECT_TRUE(crashed.Message().starts_with("Abnormal operation termination, please send \""));
  EXPECT_TRUE(crashed.Message().ends_with(".dmp\" file to developers to fix the issue"));
  EXPECT_EQ(crashed.Label(), "");
  EXPECT_EQ(m_Journal.Order(), (Order{0, 1}));
  // The same thread goes on to run task 1, so the exception was stopped on the worker without
  // ending it.
  EXPECT_EQ(m_Journal.ThreadOf(1), m_Journal.ThreadOf(0));
}

TEST_F(BackgroundOperationTest, ATaskWhoseOwnerIsGoneBeforeItsStartIsSkipped) {
  CTestCriterion* criterion = NewCriterion("G_Job");
  ASSERT_EQ(Add(NewTask(0, Block()), criterion), 1);
  CTaskOwner* leaving = NewTask(1);
  // Keeps the task itself alive, so that the lane comes upon a task without an owner.
  const CSPtr keptTask = leaving->m_spTask;
  ASSERT_EQ(Add(leaving, criterion), 1);
  ASSERT_EQ(Add(NewTask(2), criterion), 1);
  // Task 1 is still queued behind the blocked task 0 when its owner is destroyed here.
  Forget(leaving);

  m_Release.Set();
  // Two completions for three tasks: the skipped one reports nothing and does not hold up the task
  // behind it.
  EXPECT_EQ(RunUntilFinished(2), 0);
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "after 0", "before 2", "after 2"}));
  EXPECT_EQ(m_Journal.Order(), (Order{0, 2}));
}

TEST_F(BackgroundOperationTest, TasksWithoutBodyAndCriteriaThatAreGoneOrUnbound) {
  CTestCriterion* criterion = NewCriterion("G_Job");
  CTaskOwner* owner = NewTask(0);
  const CSPtr bodiless = CThreadTaskFunc::Create(owner, nullptr);
  // A task without a body is accepted with 1, but it occupies neither the worker nor the queue,
  // and its owner is not called.
  EXPECT_EQ(m_pOperation->AddTask(static_cast<CThreadTaskFunc*>(bodiless.Get()), criterion), 1);
  ASSERT_NE(LaneOf(criterion), nullptr);
  EXPECT_EQ(LaneOf(criterion)->CurrentTask(), nullptr);
  EXPECT_EQ(LaneOf(criterion)->QueuedCount(), 0u);
  EXPECT_TRUE(m_Log.entries.empty());

  CTestCriterion* unbound = NewCriterion("G_Other");
  // Releasing a criterion that was never bound succeeds, as there is nothing to undo. A null
  // criterion, further down, gets 0.
  EXPECT_EQ(m_pOperation->ReleaseCriterion(unbound, 1), 1);
  // A weak pointer does not keep the criterion alive and turns null with it, which yields the null
  // passed to the calls below.
  const CTTPtr<CThreadCriterion, CWPtr> gone(unbound);
  Forget(unbound);
  CThreadCriterion* goneCriterion = gone.Peek();
  ASSERT_EQ(goneCriterion, nullptr);
  EXPECT_EQ(m_pOperation->AddTask(owner->Task(), goneCriterion), 0);
  EXPECT_EQ(m_pOperation->ReleaseCriterion(goneCriterion, 1), 0);
}

TEST_F(BackgroundOperationTest, PausedWorkersStartNothingUntilResumedAndLetCancelledTasksThrough) {
  Pool().Pause();
  CTestCriterion* criterion = NewCriterion("G_Job");
  const auto gate = Pool().Gate();
  // The worker is created while paused and waits at the gate.
  ASSERT_EQ(Add(NewTask(0,
                        [gate](CTestBody& body) {
                          body.m_bCancelledAtPoll = body.PollCancel();
                          body.m_bPausedAtPoll = gate->IsPaused();
                        }),
                criterion),
            1);
  // Cancelling lets the waiting task through the gate although the pool stays paused. The body
  // therefore sees both at once: it is cancelled and the gate is closed.
  EXPECT_EQ(LaneOf(criterion)->RemoveCriterion(criterion, 0), 0);
  EXPECT_EQ(RunUntilFinished(1), 0);
  EXPECT_TRUE(Owner(0).Body().m_bCancelledAtPoll);
  EXPECT_TRUE(Owner(0).Body().m_bPausedAtPoll);

  ASSERT_EQ(Add(NewTask(1,
                        [gate](CTestBody& body) {
                          body.m_bCancelledAtPoll = body.PollCancel();
                          body.m_bPausedAtPoll = gate->IsPaused();
                        }),
                criterion),
            1);
  // Task 1 is not cancelled, so it passes only from here on. Finding the gate open in its body
  // shows that it had waited for this call.
  Pool().Resume();
  EXPECT_EQ(RunUntilFinished(2), 0);
  EXPECT_FALSE(Owner(1).Body().m_bCancelledAtPoll);
  EXPECT_FALSE(Owner(1).Body().m_bPausedAtPoll);
}

TEST_F(BackgroundOperationTest,
       AWorkerWhoseThreadCannotStartIsNotKeptAndTheTaskSharesAnExistingLane) {
  Pool().SetThreadStarter(StartWithinBudget);
  g_threadBudget = 0;
  CTestCriterion* first = NewCriterion("G_First");
  {
    ScopedErrorContext caller;
    // With a budget of 0 no thread starts, and there is no lane yet that the task could share, so
    // adding it fails with 0 and an error.
    EXPECT_EQ(Add(NewTask(0), first), 0);
    EXPECT_TRUE(caller.HasError());
  }
  EXPECT_EQ(Pool().WorkerCount(), 0u);
  // The failed attempt leaves the criterion unbound, so the same one can be used again once a
  // thread may start.
  EXPECT_TRUE(first->WorkerKey().IsNull());

  // One thread is allowed. The first criterion uses it up for a lane of its own; the second then
  // gets no thread and joins that lane, which counts as success and raises no error.
  g_threadBudget = 1;
  ASSERT_EQ(Add(NewTask(1), first), 1);
  CTestCriterion* second = NewCriterion("G_Second");
  {
    ScopedErrorContext caller;
    ASSERT_EQ(Add(NewTask(2), second), 1);
    EXPECT_FALSE(caller.HasError());
  }
  EXPECT_EQ(Pool().WorkerCount(), 1u);
  EXPECT_EQ(second->WorkerKey(), first->WorkerKey());
  EXPECT_EQ(RunUntilFinished(2), 0);
  EXPECT_EQ(m_Journal.Order(), (Order{1, 2}));
  EXPECT_EQ(m_Journal.ThreadOf(2), m_Journal.ThreadOf(1));
}

TEST_F(BackgroundOperationTest,
       ProgressSignalsOfABodyReachItsOwnerOnTheUiThreadBeforeTheCompletion) {
  const size_t handles = CMessageLoop::Instance().RegisteredCount();
  CTestCriterion* criterion = NewCriterion("G_Job");
  CTaskOwner* owner = NewTask(
      0,
      [](CTestBody& body) {
        {
          const std::lock_guard lock(body.ProgressLock());
          body.m_nProgress = 42;
        }
        body.SignalProgress();
      },
      true);
  ASSERT_EQ(Add(owner, criterion), 1);
  EXPECT_EQ(RunUntilFinished(1), 0);
  // The body signals and ends at once, yet its progress is delivered first, and a single signal
  // gives a single call.
  EXPECT_EQ(m_Log.entries, (Entries{"before 0", "progress 0", "after 0"}));
  EXPECT_EQ(owner->m_nProgressSeen, 42);
  EXPECT_FALSE(m_Log.offUiThread);
  // What the task registered is gone again after its completion. The loop holds a limited number
  // of handles, so any left behind would add up.
  EXPECT_EQ(CMessageLoop::Instance().RegisteredCount(), handles);
}

// Workers still busy when the pool ends are all told to stop before it
// waits for any: bodies that end only once the others are cancelled too (as
// bodies waiting on one another's sessions do) hold no worker past the
// limit, and the end costs one limit at most instead of one per busy worker.
TEST_F(BackgroundOperationTest, ThePoolTellsEveryWorkerToStopBeforeItWaitsForAnyOfThem) {
  constexpr int kBusy = 3;
  constexpr auto kBound = std::chrono::seconds(60);
  std::vector<CTestBody*> bodies;
  std::vector<std::unique_ptr<qv::Event>> started;
  for (int i = 0; i < kBusy; ++i) started.push_back(std::make_unique<qv::Event>(qv::EventReset::kManual));
  std::vector<CTaskOwner*> owners;
  for (int i = 0; i < kBusy; ++i) {
    owners.push_back(NewTask(i, [&, i](CTestBody& body) {
      started[i]->Set();
      // Returning early when no cancellation comes keeps a failing run from waiting once more for
      // each of the others.
      if (!body.m_Cancelled.Wait(kBound)) return;
      // Waits for the cancellation of every body. If the pool stopped its workers one by one, the
      // first would hang here for the others and exceed the pool's limit.
      for (CTestBody* other : bodies) other->m_Cancelled.Wait(kBound);
    }));
    // Completed before any task is added, because the bodies read this list on their workers
    // without a lock.
    bodies.push_back(&owners.back()->Body());
  }
  // A separate group key for each task gives every body its own worker, so all three are busy at
  // the same time.
  for (int i = 0; i < kBusy; ++i)
    ASSERT_EQ(Add(owners[i], NewCriterion(qv::Format("G_Busy%d", i).c_str())), 1);
  // All bodies must be running before the pool ends, as one not yet started would not count as a
  // busy worker.
  for (const auto& event : started) ASSERT_TRUE(event->Wait(kBound));
  ASSERT_EQ(Pool().WorkerCount(), static_cast<size_t>(kBusy));

  // The pool's complaint about a worker that overran its limit is looked for on the error stream,
  // so the output is captured around the shutdown.
  testing::internal::CaptureStderr();
  // Ends the pool here instead of in TearDown. From now on neither m_pOperation nor Pool may be
  // used.
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  const std::string complaints = testing::internal::GetCapturedStderr();
  EXPECT_EQ(complaints.find("did not end"), std::string::npos) << complaints;
  for (const CTestBody* body : bodies) EXPECT_TRUE(body->IsCancelled());
}

// The thread each read of an error info ran on.
std::vector<std::thread::id> g_readsOn;
// Gives fixed texts that differ from the published description, so the test can tell that the
// answer came from this reader.
void RecordingReader(qv::IErrorInfo*, std::string& label, std::string& message) {
  g_readsOn.push_back(std::this_thread::get_id());
  label = "step";
  message = "read";
}

// Publishes on the calling thread, and SetResult looks on its own thread, so a body has to call
// this from its worker before it sets its result.
void PublishErrorInfo(const char* description) {
  qv::ICreateErrorInfo* created = nullptr;
  ASSERT_EQ(qv::CreateErrorInfo(&created), qv::S_OK);
  const auto creator = qv::ComPtr<qv::ICreateErrorInfo>::Adopt(created);
  creator->SetDescription(description);
  qv::SetErrorInfo(qv::QueryAs<qv::IErrorInfo>(creator).Get());
}

// Reading an error info may look up localised texts, objects of the
// user-interface thread: the worker only takes it, and the texts are read on
// that thread when asked for.
TEST_F(BackgroundOperationTest, AWorkersErrorInfoIsReadOnTheUiThread) {
  g_readsOn.clear();
  // The reader that was installed is kept and put back at the end, so that later tests do not read
  // through the recording one.
  const qv::ErrorInfoReader installed = qv::SetErrorInfoReader(RecordingReader);
  CTaskOwner* owner = NewTask(0, [](CTestBody& body) {
    PublishErrorInfo("disk full");
    body.SetResult(qv::E_FAIL);
  });
  ASSERT_EQ(Add(owner, NewCriterion("G_Error")), 1);
  EXPECT_EQ(RunUntilFinished(1), 0);
  // Must be checked before Message is called, since that call is what sets off the reading.
  EXPECT_TRUE(g_readsOn.empty()) << "read on the worker";
  EXPECT_EQ(owner->Body().Message(), "read");
  EXPECT_EQ(owner->Body().Label(), "step");
  qv::SetErrorInfoReader(installed);
  // A single entry for two questions: Message read the info, and Label used the texts already
  // obtained.
  EXPECT_EQ(g_readsOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

// The smallest body possible. SetResult is called on it directly, so the error info involved is
// that of the test's own thread.
class CPlainBody : public CBackgroundTask {
 public:
  void Run() override {}
};

// The storage layer's own error-info objects are read by its reader; see
// tests/storage. A plain one gives its description.
TEST(BackgroundTask, SetResultTakesTheFailureTextFromTheThreadsErrorInfo) {
  struct Case {
    bool published;
    const char* description;
    std::string message;
  } cases[] = {
      {false, nullptr, ""},
      {true, "disk full", "disk full"},
      {true, nullptr, ""},
  };
  for (const Case& c : cases) {
    CPlainBody body;
    // Leaves an older text behind, which SetResult must replace even when it finds nothing new: in
    // the first case "earlier" becomes an empty message.
    body.SetFailure(qv::E_FAIL, "earlier");
    if (c.published) {
      qv::ICreateErrorInfo* created = nullptr;
      ASSERT_EQ(qv::CreateErrorInfo(&created), qv::S_OK);
      const auto creator = qv::ComPtr<qv::ICreateErrorInfo>::Adopt(created);
      creator->SetDescription(c.description);
      qv::SetErrorInfo(qv::QueryAs<qv::IErrorInfo>(creator).Get());
    }
    body.SetResult(qv::E_FAIL);
    EXPECT_EQ(body.Result(), qv::E_FAIL);
    EXPECT_EQ(body.Message(), c.message);
    EXPECT_EQ(body.Label(), "");
    qv::IErrorInfo* left = nullptr;
    // An info left on the thread would also be picked up by the next case, which may expect none.
    EXPECT_EQ(qv::GetErrorInfo(&left), qv::S_FALSE);  // taken by the result
  }
  EXPECT_EQ(qv::ModuleLockCount(), 0u);
}

}  // namespace
