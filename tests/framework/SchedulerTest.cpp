/*
 * Checks, on a clock moved by hand, in which order CScheduler calls its owners back and what stays
 * armed afterwards. SetEntry takes an owner, a method, a delay from the clock's present time and a
 * flag for periodic entries. FireAt moves the clock and raises the timer's signal, and the
 * callbacks write into one journal that the tests compare, next to EntryCount and ArmedDueTime.
 * The two SchedulerLoop tests go through the message loop instead, the second of them in a forked
 * child.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "tests/support/FakeClock.h"
#include "tests/support/LoopRunner.h"

namespace {

const CID M_Tick("M_Tick"), M_Tock("M_Tock");

using qv::test::FakeNow;
using qv::test::g_fakeNow;

// Notes "<name>.<method>" for every call; an action may follow.
class CTimedOwner : public CStdFunc {
  QV_DECLARE_CLASS(CTimedOwner, CStdFunc)
 public:
  std::string m_StrName;
  // Not owned. Note writes through it unconditionally, so it must be set before the owner's first
  // callback.
  std::vector<std::string>* m_pJournal = nullptr;
  // Runs inside the callback and after the call is noted, so the journal has the tick whatever the
  // action does to the scheduler or the loop.
  std::function<void(CTimedOwner&)> m_OnTick;
  bool m_bFail = false;

  void MTick(DaValueList&, DaValueList&) {
    Note("tick");
    if (m_OnTick) m_OnTick(*this);
  }
  void MTock(DaValueList&, DaValueList&) { Note("tock"); }

 private:
  void Note(const char* method) {
    m_pJournal->push_back(m_StrName + "." + method);
    // The error comes after the note, so a failing callback still shows in the journal.
    if (m_bFail) AddGeneralError("General Error: test:1:CTimedOwner:Tick");
  }
};

}  // namespace

// Binds M_Tick and M_Tock to MTick and MTock, which is how a call made by method key finds them.
QV_REGISTER_METHOD(CTimedOwner, Tick)
QV_REGISTER_METHOD(CTimedOwner, Tock)

namespace {

using Journal = std::vector<std::string>;

class SchedulerTest : public testing::Test {
 protected:
  // One test also calls this by hand to start over. The clock is a global, so it is put back here,
  // or a test would begin where the one before it stopped. Journal and owners are left as they
  // are.
  void SetUp() override {
    g_fakeNow = 1'000'000;
    m_spScheduler.Assign(CreateObjectByClassKey(CScheduler::ClassKey()).Get());
    // Must precede the first SetEntry, because due times are reckoned from the scheduler's clock:
    // a delay of 10 has to come out as 1'000'010.
    Scheduler().SetClock(FakeNow);
  }

  CScheduler& Scheduler() { return *m_spScheduler.Peek(); }
  // The returned pointer is borrowed: m_Owners holds the reference, so the pointer is good until
  // m_Owners is cleared. Owners keep their order of creation there, which lets a test reach one by
  // index.
  CTimedOwner* NewOwner(const std::string& name) {
    auto* owner = new CTimedOwner();
    m_Owners.emplace_back(owner);
    owner->m_StrName = name;
    owner->m_pJournal = &m_Journal;
    return owner;
  }
  // Moves the clock on and lets the timer's signal through.
  void FireAt(uint64_t now) {
    g_fakeNow = now;
    // Called directly, without the message loop, so the whole pass is over when FireAt returns.
    InvokeNoParams(m_spScheduler.Peek(), M_OnWin32ObjectSignaled);
  }

  Journal m_Journal;
  std::vector<CSPtr> m_Owners;
  // Declared last, so its reference is released first, while the owners and the journal still
  // exist.
  CTTPtr<CScheduler> m_spScheduler;
};

TEST_F(SchedulerTest, EntriesFireInDueOrderAndEqualDueTimesFireNewestFirst) {
  Scheduler().SetEntry(NewOwner("a"), M_Tick, 30, 0);
  Scheduler().SetEntry(NewOwner("b"), M_Tick, 10, 0);
  Scheduler().SetEntry(NewOwner("c"), M_Tick, 10, 0);
  // m_Owners[1] is b; another method of the same owner makes a separate entry. Three entries are
  // now due at 1'000'010 and the one set last goes first: b.tock, c.tick, b.tick, and then a.tick,
  // due at 1'000'030.
  Scheduler().SetEntry(m_Owners[1].Get(), M_Tock, 10, 0);
  Scheduler().SetEntry(NewOwner("e"), M_Tick, 50, 0);
  EXPECT_EQ(Scheduler().ArmedDueTime(), g_fakeNow + 10);

  FireAt(g_fakeNow + 30);
  EXPECT_EQ(m_Journal, (Journal{"b.tock", "c.tick", "b.tick", "a.tick"}));
  EXPECT_EQ(Scheduler().EntryCount(), 1u);
  EXPECT_EQ(Scheduler().ArmedDueTime(), 1'000'050u);
}

TEST_F(SchedulerTest, SettingAnExistingPairMovesItsDueTimeAndKeepsOneEntry) {
  // The second call wins in both directions: 100 then 20 fires at 1'000'020, while 20 then 100
  // must stay silent there.
  struct Case {
    uint64_t first, second;
    Journal firedAt20;
  } cases[] = {
      {100, 20, {"a.tick"}},
      {20, 100, {}},
  };
  for (const Case& c : cases) {
    // A fresh scheduler for each row, so the entry of the row before cannot add to the count.
    SetUp();
    m_Journal.clear();
    CTimedOwner* owner = NewOwner("a");
    Scheduler().SetEntry(owner, M_Tick, c.first, 0);
    Scheduler().SetEntry(owner, M_Tick, c.second, 0);
    EXPECT_EQ(Scheduler().EntryCount(), 1u);
    EXPECT_EQ(Scheduler().ArmedDueTime(), g_fakeNow + c.second);
    FireAt(g_fakeNow + 20);
    EXPECT_EQ(m_Journal, c.firedAt20);
  }
}

TEST_F(SchedulerTest, APeriodicEntryFiresOncePerPeriodEvenWhenItsCallbackSetsItsPairAgain) {
  CTimedOwner* plain = NewOwner("plain");
  CTimedOwner* resetting = NewOwner("resetting");
  // Sets the pair while its own entry is being fired. That must not leave a second entry beside
  // the periodic one, or the count would grow and the next period would tick twice.
  resetting->m_OnTick = [this](CTimedOwner& self) { Scheduler().SetEntry(&self, M_Tick, 10, 1); };
  Scheduler().SetEntry(plain, M_Tick, 10, 1);
  Scheduler().SetEntry(resetting, M_Tick, 10, 1);

  for (uint64_t period = 1; period <= 3; ++period) {
    m_Journal.clear();
    FireAt(1'000'000 + period * 10);
    // The order of the two equal due times is not the point here, so it is sorted away.
    std::sort(m_Journal.begin(), m_Journal.end());
    EXPECT_EQ(m_Journal, (Journal{"plain.tick", "resetting.tick"}));
    EXPECT_EQ(Scheduler().EntryCount(), 2u);
    EXPECT_EQ(Scheduler().ArmedDueTime(), 1'000'000 + (period + 1) * 10);
  }
}

TEST_F(SchedulerTest, CallbacksMayRescheduleThemselvesAndRemoveOtherDueEntries) {
  CTimedOwner* again = NewOwner("again");
  again->m_OnTick = [this](CTimedOwner& self) { Scheduler().SetEntry(&self, M_Tick, 5, 0); };
  CTimedOwner* remover = NewOwner("remover");
  CTimedOwner* removed = NewOwner("removed");
  remover->m_OnTick = [&](CTimedOwner&) { Scheduler().RemoveOwner(removed); };
  Scheduler().SetEntry(again, M_Tick, 10, 0);
  Scheduler().SetEntry(remover, M_Tick, 20, 0);
  Scheduler().SetEntry(removed, M_Tick, 30, 0);
  Scheduler().SetEntry(removed, M_Tock, 30, 0);

  // At 1'000'040 all four entries are due. The first callback sets itself to 1'000'045, past this
  // pass, and the second removes both entries of the third owner before their turn at 1'000'030.
  FireAt(g_fakeNow + 40);
  EXPECT_EQ(m_Journal, (Journal{"again.tick", "remover.tick"}));
  EXPECT_EQ(Scheduler().EntryCount(), 1u);
  EXPECT_EQ(Scheduler().ArmedDueTime(), 1'000'045u);
  FireAt(1'000'045);
  EXPECT_EQ(m_Journal.back(), "again.tick");
}

TEST_F(SchedulerTest, RemovingTakesEveryEntryOfThePairOrOfTheOwner) {
  CTimedOwner* owner = NewOwner("a");
  CTimedOwner* other = NewOwner("b");
  Scheduler().SetEntry(owner, M_Tick, 10, 0);
  Scheduler().SetEntry(owner, M_Tock, 20, 0);
  Scheduler().SetEntry(other, M_Tick, 30, 0);
  // Takes the M_Tick pair alone; M_Tock of the same owner stays and becomes the earliest, at +20.
  Scheduler().RemoveEntry(owner, M_Tick);
  EXPECT_EQ(Scheduler().EntryCount(), 2u);
  EXPECT_EQ(Scheduler().ArmedDueTime(), g_fakeNow + 20);
  Scheduler().RemoveOwner(owner);
  EXPECT_EQ(Scheduler().EntryCount(), 1u);
  EXPECT_EQ(Scheduler().ArmedDueTime(), g_fakeNow + 30);
}

TEST_F(SchedulerTest, MissedEntriesFireInOnePassEarliestFirstAndAPeriodRestartsFromThePass) {
  Scheduler().SetEntry(NewOwner("periodic"), M_Tick, 10, 1);
  Scheduler().SetEntry(NewOwner("late"), M_Tick, 25, 0);
  // The clock is now 1'001'000. The periodic entry ticks once, not a hundred times, and its next
  // due time is 1'001'000 + 10 rather than a multiple counted from its first one.
  FireAt(g_fakeNow + 1000);  // as after a sleep
  EXPECT_EQ(m_Journal, (Journal{"periodic.tick", "late.tick"}));
  EXPECT_EQ(Scheduler().ArmedDueTime(), 1'001'010u);
}

TEST_F(SchedulerTest, TheTimerIsUnsetWhenTheLastEntryFiresAndSetAgainByTheNextEntry) {
  CTimedOwner* owner = NewOwner("a");
  Scheduler().SetEntry(owner, M_Tick, 10, 0);
  // A signal that comes too early fires nothing and leaves the timer armed for the same time.
  FireAt(g_fakeNow + 5);
  EXPECT_TRUE(m_Journal.empty());
  EXPECT_EQ(Scheduler().ArmedDueTime(), 1'000'010u);
  FireAt(1'000'010);
  EXPECT_EQ(m_Journal, (Journal{"a.tick"}));
  EXPECT_EQ(Scheduler().EntryCount(), 0u);
  // Zero means that no timer is set.
  EXPECT_EQ(Scheduler().ArmedDueTime(), 0u);
  Scheduler().SetEntry(owner, M_Tick, 10, 0);
  EXPECT_EQ(Scheduler().ArmedDueTime(), g_fakeNow + 10);
}

TEST_F(SchedulerTest, EntriesOfADestroyedOwnerFireNothingAndAreDropped) {
  for (int periodic : {0, 1}) {
    m_Owners.clear();
    Scheduler().SetEntry(NewOwner("gone"), M_Tick, 10, periodic);
    // Ends the owner while its entry is still pending; a periodic entry must be dropped too
    // instead of being set for its next period.
    m_Owners.clear();
    FireAt(g_fakeNow + 10);
    EXPECT_TRUE(m_Journal.empty());
    EXPECT_EQ(Scheduler().EntryCount(), 0u);
  }
}

TEST_F(SchedulerTest,
       AnErrorOfACallbackSkipsTheLaterCallbacksOfThePassWhichStillConsumeTheirEntries) {
  NewOwner("failing")->m_bFail = true;
  Scheduler().SetEntry(m_Owners.back().Get(), M_Tick, 10, 0);
  Scheduler().SetEntry(NewOwner("once"), M_Tick, 20, 0);
  Scheduler().SetEntry(NewOwner("periodic"), M_Tick, 30, 1);
  {
    // Collects the callback's error, so that it can be checked and does not reach the surrounding
    // test.
    ScopedErrorContext pass;
    FireAt(g_fakeNow + 30);
    EXPECT_TRUE(pass.HasError());
  }
  EXPECT_EQ(m_Journal, (Journal{"failing.tick"}));
  EXPECT_EQ(Scheduler().EntryCount(), 1u);
  // The skipped periodic entry still moves on by its period, from 1'000'030 to 1'000'060, while
  // the skipped single entry is gone.
  EXPECT_EQ(Scheduler().ArmedDueTime(), 1'000'060u);
}

TEST(SchedulerLoop, TheTimerSignalReachesTheSchedulerThroughTheMessageLoop) {
  CTTPtr<CScheduler> scheduler(CreateObjectByClassKey(CScheduler::ClassKey()));
  Journal journal;
  CTTPtr<CTimedOwner> owner(new CTimedOwner());
  owner->m_StrName = "a";
  owner->m_pJournal = &journal;
  owner->m_OnTick = [](CTimedOwner&) { CMessageLoop::Instance().Queue().PostQuit(0); };
  // No fake clock here: the delay of 0 is due at once, and the callback's PostQuit ends the loop
  // with code 0.
  scheduler->SetEntry(owner.Peek(), M_Tick, 0, 0);
  EXPECT_EQ(RunUntilQuit(), 0);
  EXPECT_EQ(journal, (Journal{"a.tick"}));
  EXPECT_EQ(scheduler->ArmedDueTime(), 0u);
}

// A clock far behind the wall clock, as a test's: the entry an hour ahead on
// it is not due, and the loop goes on serving its queue. Run in a child, so
// that a loop that serves only the timer fails the test instead of hanging it.
TEST(SchedulerLoop, AClockBehindTheWallClockLeavesTheLoopServingItsQueue) {
  const pid_t child = fork();
  if (child == 0) {
    g_fakeNow = 1'000'000;
    CTTPtr<CScheduler> scheduler(CreateObjectByClassKey(CScheduler::ClassKey()));
    scheduler->SetClock(FakeNow);
    Journal journal;
    CTTPtr<CTimedOwner> owner(new CTimedOwner());
    owner->m_StrName = "a";
    owner->m_pJournal = &journal;
    // One second is 10'000'000 units of the scheduler's clock, so this is 3600 seconds.
    scheduler->SetEntry(owner.Peek(), M_Tick, 3600 * 10'000'000ull, 0);
    bool served = false;
    CMessageLoop::Instance().Queue().PostCall([&] { served = true; });
    const bool pumped = PumpUntil([&] { return served; }, std::chrono::seconds(5));
    // _exit leaves at once, without running the exit handlers and test teardown copied from the
    // parent. The code is the child's only report: 0 if the queue was served and nothing fired.
    _exit(pumped && journal.empty() ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  // Longer than the child's own limit of 5 seconds, so a child whose loop still returns can report
  // its failure itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // Waits for the killed child, so that it does not remain as a zombie.
      waitpid(child, &status, 0);
      FAIL() << "the loop served only the scheduler's timer";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // False if a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
