// Time observers fold bursts of restarts into a call at once and at most one
// more per half second; the group form reports each collected ID in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/Keys.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/Scheduler.h"
#include "framework/threads/TimeObserver.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ScopedGlobalObject.h"

namespace {

const CID M_Changed("M_Changed");
// The clock counts units of 100 ns: 1'000'000 is 100 ms, and this delay is 5'000'000.
constexpr uint64_t kHalfSecond = CTimeObserver::kDefaultDelay;

using qv::test::FakeNow;
using qv::test::g_fakeNow;

// Notes the time of every call, and the ID a group observer hands it.
class CObserved : public CStdFunc {
  QV_DECLARE_CLASS(CObserved, CStdFunc)
 public:
  struct Call {
    uint64_t at;
    CID item;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> m_Calls;

  // Reached through M_Changed. The call must carry a weak reference under PR_Def; the item matters
  // only to the group tests, since CallTimes leaves it out.
  void MChanged(DaValueList& in, DaValueList&) {
    EXPECT_TRUE(in.LookupByKey(PR_Def).Type() == DaValue::kWeak);
    m_Calls.push_back({g_fakeNow, in.LookupByKey(PR_Item).GetKey()});
  }
};

}  // namespace

QV_REGISTER_METHOD(CObserved, Changed)

namespace {

class TimeObserverTest : public testing::Test {
 protected:
  // The members are initialized before this body runs, so the scheduler already exists when it is
  // given the fake clock.
  TimeObserverTest() {
    g_fakeNow = 1'000'000'000;
    scheduler->SetClock(FakeNow);
  }
  // Resets the counter even if a test ends between raising and lowering it.
  ~TimeObserverTest() override { ImmediateNotifyCount = 0; }

  // Creates the observer by class key and binds it to the owner and M_Changed. The caller has to
  // keep the returned pointer, because releasing it ends the outstanding calls.
  template <typename Observer>
  CTTPtr<Observer> NewObserver() {
    CTTPtr<Observer> observer(CreateObjectByClassKey(Observer::ClassKey()));
    EXPECT_EQ(observer->Initialize(owner.Peek(), M_Changed), 1);
    return observer;
  }
  // Moves the clock and lets the scheduler's timer through.
  void PassTo(uint64_t now) {
    // The time must change before the signal, since the scheduler reads FakeNow to decide what is
    // due.
    g_fakeNow = now;
    InvokeNoParams(scheduler.Peek(), M_OnWin32ObjectSignaled);
  }
  // Times are relative to the clock's start value, so the first call of a test reads 0.
  std::vector<uint64_t> CallTimes() const {
    std::vector<uint64_t> times;
    for (const auto& call : owner.Peek()->m_Calls) times.push_back(call.at - 1'000'000'000);
    return times;
  }

  // The order of these members matters: "installed" takes the scheduler's pointer, and on
  // destruction it goes before the scheduler does.
  CTTPtr<CScheduler> scheduler{CreateObjectByClassKey(CScheduler::ClassKey())};
  qv::test::ScopedGlobalObject installed{CScheduler::ClassKey(), scheduler.Peek()};
  CTTPtr<CObserved> owner{new CObserved()};
};

TEST_F(TimeObserverTest, OneRestartCallsAtOnceAndOnceMoreHalfASecondLater) {
  CTTPtr<CTimeObserver> observer = NewObserver<CTimeObserver>();
  observer->Restart();
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0}));
  EXPECT_TRUE(observer->IsPending());
  // The window opened by the restart ends here with one more call. No further restart came, so
  // nothing stays pending and the scheduler's entry is gone.
  PassTo(g_fakeNow + kHalfSecond);
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0, kHalfSecond}));
  EXPECT_FALSE(observer->IsPending());
  EXPECT_EQ(scheduler->EntryCount(), 0u);
}

TEST_F(TimeObserverTest, ABurstCallsAtItsStartAndAtTheEndOfEveryWindowWithRestarts) {
  CTTPtr<CTimeObserver> observer = NewObserver<CTimeObserver>();
  const uint64_t start = g_fakeNow;
  // Restarts every 100 ms for 1.2 s.
  for (uint64_t t = 0; t <= 12; ++t) {
    // Time passes before the restart, so a window ending at this moment is handled first.
    PassTo(start + t * 1'000'000);
    observer->Restart();
  }
  PassTo(start + 15 * 1'000'000);
  PassTo(start + 20 * 1'000'000);
  // In steps of 100 ms, the restarts run from 0 to 12 and the calls come at 0, 5, 10 and 15. One
  // more follows at 20, and then nothing is pending.
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0, 5'000'000, 10'000'000, 15'000'000, 20'000'000}));
  EXPECT_FALSE(observer->IsPending());
}

TEST_F(TimeObserverTest, WhileNotificationsMustNotWaitEveryRestartCallsAtOnce) {
  CTTPtr<CTimeObserver> observer = NewObserver<CTimeObserver>();
  // While this counter is above zero, restarts are not folded together and leave no entry in the
  // scheduler.
  ++ImmediateNotifyCount;
  observer->Restart();
  observer->Restart();
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0, 0}));
  EXPECT_EQ(scheduler->EntryCount(), 0u);
  --ImmediateNotifyCount;
}

TEST_F(TimeObserverTest, WithoutASchedulerRestartsCallAtOnceAndNothingFollows) {
  CTTPtr<CTimeObserver> observer = NewObserver<CTimeObserver>();
  // Hides the fixture's scheduler for the rest of the test. With nothing to time a window, both
  // restarts call directly.
  const qv::test::ScopedGlobalObject noScheduler(CScheduler::ClassKey(), nullptr);
  observer->Restart();
  observer->Restart();
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0, 0}));
  EXPECT_FALSE(observer->IsPending());
}

TEST_F(TimeObserverTest, AnEventOutstandingWhenTheObserverGoesReachesNothing) {
  CTTPtr<CTimeObserver> observer = NewObserver<CTimeObserver>();
  observer->Restart();
  // Gives up the test's reference while a scheduler entry is outstanding; when its time comes, the
  // owner must get no call.
  observer.Release();
  PassTo(g_fakeNow + kHalfSecond);
  EXPECT_EQ(CallTimes(), (std::vector<uint64_t>{0}));
}

TEST_F(TimeObserverTest, TheSameIDThreeTimesInAWindowIsReportedAtOnceAndAtTheWindowsEnd) {
  CTTPtr<CGroupTimeObserver> observer = NewObserver<CGroupTimeObserver>();
  const uint64_t start = g_fakeNow;
  const CID id = CID::FromWords(0x7777777777777777, 9);
  for (uint64_t t = 0; t < 3; ++t) {
    PassTo(start + t * 1'000'000);
    observer->AddID(id);
  }
  PassTo(start + kHalfSecond);
  // Going far beyond the window shows that no third report follows.
  PassTo(start + 4 * kHalfSecond);
  const std::vector<CObserved::Call> expected{{start, id}, {start + kHalfSecond, id}};
  EXPECT_EQ(owner->m_Calls, expected);
}

// The ID read as one 128-bit little-endian number: its last 8 bytes first.
TEST_F(TimeObserverTest, IDsOfOneWindowComeInTheirOrderNotInTheOrderAdded) {
  CTTPtr<CGroupTimeObserver> observer = NewObserver<CGroupTimeObserver>();
  // The second word decides first: low has 0, middle 1 and high 2. The first word of low is the
  // largest of them and still does not move it back.
  const CID first = CID::FromWords(0x1111111111111111, 1),
            high = CID::FromWords(0x2000000000000000, 2),
            low = CID::FromWords(0xFFFFFFFFFFFFFFFF, 0),
            middle = CID::FromWords(0x3000000000000000, 1);
  // The first ID is reported at once and opens the window. Clearing the calls leaves only the IDs
  // collected in that window for the comparison.
  observer->AddID(first);
  owner->m_Calls.clear();
  for (const CID& id : {high, low, middle}) observer->AddID(id);
  PassTo(g_fakeNow + kHalfSecond);
  std::vector<CID> reported;
  for (const auto& call : owner->m_Calls) reported.push_back(call.item);
  EXPECT_EQ(reported, (std::vector<CID>{low, middle, high}));
}

}  // namespace
