/*
 * Tests the order in which a message loop serves signalled handles, deferred calls, keys and
 * posted calls, and how it treats nested waits and errors. The fixture owns the loop, the events
 * and the objects to be called; each CLoopOwner writes its name into a shared journal, which the
 * tests compare with the expected order. Most input is queued before the loop starts, so that the
 * order is repeatable, and a posted quit ends the run. Tests that might otherwise hang go through
 * RunUntilQuit, others call Run or a nested step directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopRunner.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/Keys.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorBox.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"
#include "platform/Event.h"
#include "platform/MessageQueue.h"
#include "tests/support/RecordingErrorBox.h"

namespace {

const CID M_Record("M_Record");

// Notes every call it gets in a journal; it may fail or run an action.
class CLoopOwner : public CStdFunc {
  QV_DECLARE_CLASS(CLoopOwner, CStdFunc)
 public:
  std::string m_StrName;
  // Has to be set before the object is called; an object that is destroyed before its call comes
  // up can leave it null.
  std::vector<std::string>* m_pJournal = nullptr;
  bool m_bFail = false;
  std::function<void()> m_Action;

  void MOnWin32ObjectSignaled(DaValueList&, DaValueList&) { Note(); }
  void MRecord(DaValueList&, DaValueList&) { Note(); }

 private:
  // The order is fixed: journal entry, error, action. An owner that fails therefore still appears
  // in the journal, and its action still runs.
  void Note() {
    m_pJournal->push_back(m_StrName);
    if (m_bFail) {
      DaValueList attributes;
      attributes.AddPair(EATTR_SEVERITY, 8000);
      AddErrorWithText(attributes, EATTR_PLACE_CTX_STR, ("failed: " + m_StrName).c_str());
    }
    if (m_Action) m_Action();
  }
};

}  // namespace

QV_REGISTER_METHOD(CLoopOwner, OnWin32ObjectSignaled)
QV_REGISTER_METHOD(CLoopOwner, Record)

namespace {

class MessageLoopTest : public testing::Test {
 protected:
  // m_Owners keeps a strong reference, so the returned pointer stays valid until the test ends.
  CLoopOwner* NewOwner(const std::string& name) {
    auto* owner = new CLoopOwner();
    m_Owners.emplace_back(owner);
    owner->m_StrName = name;
    owner->m_pJournal = &m_Journal;
    return owner;
  }
  // An auto-reset event is reset by the wait that takes it, so one Set leads to one notification.
  // Each event has its own allocation, which keeps the returned reference valid when the vector
  // grows.
  qv::Event& NewEvent() {
    return *m_Events.emplace_back(std::make_unique<qv::Event>(qv::EventReset::kAuto));
  }
  std::function<void()> Quit() {
    return [this] { m_Loop.Queue().PostQuit(0); };
  }

  // Members are destroyed in reverse order of declaration, so events and owners go first and the
  // loop last.
  CMessageLoop m_Loop;
  std::vector<std::string> m_Journal;
  std::vector<CSPtr> m_Owners;
  std::vector<std::unique_ptr<qv::Event>> m_Events;
};

TEST_F(MessageLoopTest, Holds63HandlesAndRefusesMoreDuplicatesAndMissingOwners) {
  CLoopOwner* owner = NewOwner("owner");
  for (size_t i = 0; i < CMessageLoop::kMaxHandles; ++i)
    ASSERT_EQ(m_Loop.RegisterWin32Object(NewEvent(), owner), 1);
  // Five calls below return 0, yet the count rises by only 4, so at least one of these refusals
  // goes without a violated check.
  const uint64_t violated = qv::ViolatedCheckCount();
  EXPECT_EQ(m_Loop.RegisterWin32Object(NewEvent(), owner), 0);
  EXPECT_EQ(m_Loop.RegisteredCount(), CMessageLoop::kMaxHandles);
  EXPECT_EQ(m_Loop.UnregisterWin32Object(*m_Events.back()), 0);
  // Frees a place, so the refusals that follow come from the duplicate and the missing owner and
  // not from a full loop.
  EXPECT_EQ(m_Loop.UnregisterWin32Object(*m_Events.front()), 1);
  EXPECT_EQ(m_Loop.RegisterWin32Object(*m_Events[1], owner), 0);
  EXPECT_EQ(m_Loop.RegisterWin32Object(NewEvent(), nullptr), 0);
  EXPECT_EQ(m_Loop.PostDeferredInvoke(nullptr, M_Record), 0);
  EXPECT_EQ(m_Loop.RegisteredCount(), CMessageLoop::kMaxHandles - 1);
  EXPECT_EQ(qv::ViolatedCheckCount(), violated + 4);
}

TEST_F(MessageLoopTest, ServesTheLowestSignalledHandleFirstAndKeepsTheOrderAfterAnUnregistration) {
  qv::Event& first = NewEvent();
  qv::Event& middle = NewEvent();
  qv::Event& last = NewEvent();
  ASSERT_EQ(m_Loop.RegisterWin32Object(first, NewOwner("first")), 1);
  ASSERT_EQ(m_Loop.RegisterWin32Object(middle, NewOwner("middle")), 1);
  CLoopOwner* lastOwner = NewOwner("last");
  lastOwner->m_Action = Quit();
  ASSERT_EQ(m_Loop.RegisterWin32Object(last, lastOwner), 1);
  ASSERT_EQ(m_Loop.UnregisterWin32Object(middle), 1);

  // The events are set in the reverse of their registration order, and middle although it is no
  // longer registered. The journal then shows that the position decides, not the time of the
  // signal.
  last.Set();
  middle.Set();
  first.Set();
  EXPECT_EQ(RunUntilQuit(m_Loop), 0);
  EXPECT_EQ(m_Journal, (std::vector<std::string>{"first", "last"}));
}

TEST_F(MessageLoopTest, EveryNotificationRunsInAFreshContextThatReportsItsErrors) {
  qv::Event& failing = NewEvent();
  qv::Event& next = NewEvent();
  NewOwner("failing")->m_bFail = true;
  ASSERT_EQ(m_Loop.RegisterWin32Object(failing, m_Owners.back().Get()), 1);
  NewOwner("next")->m_Action = Quit();
  ASSERT_EQ(m_Loop.RegisterWin32Object(next, m_Owners.back().Get()), 1);
  failing.Set();
  next.Set();

  // The error has to stay in the context of its own notification, which shows it in a box; if it
  // reached outer, the last check would fail. The loop goes on after the box and serves the next
  // handle.
  ScopedErrorContext outer;
  RecordingErrorBox box;
  EXPECT_EQ(RunUntilQuit(m_Loop), 0);
  EXPECT_EQ(m_Journal, (std::vector<std::string>{"failing", "next"}));
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].buttons, qv::BoxButtons::YesNo);  // severity 8000 offers a report
  EXPECT_NE(box.shown[0].text.find("failed: failing"), std::string::npos);
  EXPECT_FALSE(outer.HasError());
}

TEST_F(MessageLoopTest, DeferredCallsRunInOrderBeforeTheNextWaitEachInAContextThatShowsItsError) {
  struct Case {
    bool firstFails;
    size_t boxes;
  } cases[] = {{false, 0}, {true, 1}};
  for (const Case& c : cases) {
    m_Journal.clear();
    {
      // This object dies before the loop runs, so its queued call is dropped and leaves no journal
      // entry.
      CSPtr gone(new CLoopOwner());
      ASSERT_EQ(m_Loop.PostDeferredInvoke(gone.Get(), M_Record), 1);
    }
    CLoopOwner* first = NewOwner("first");
    first->m_bFail = c.firstFails;
    CLoopOwner* queuedWhileDraining = NewOwner("queued while draining");
    // Queues a call while the loop is already working through the deferred ones. It still runs in
    // the same pass, behind "second" and ahead of the handle, although that was signalled before
    // the loop began.
    first->m_Action = [&] { m_Loop.PostDeferredInvoke(queuedWhileDraining, M_Record); };
    ASSERT_EQ(m_Loop.PostDeferredInvoke(first, M_Record), 1);
    ASSERT_EQ(m_Loop.PostDeferredInvoke(NewOwner("second"), M_Record), 1);
    qv::Event& signalled = NewEvent();
    NewOwner("signalled")->m_Action = Quit();
    ASSERT_EQ(m_Loop.RegisterWin32Object(signalled, m_Owners.back().Get()), 1);
    signalled.Set();

    ScopedErrorContext outer;
    RecordingErrorBox box;
    EXPECT_EQ(RunUntilQuit(m_Loop), 0);
    EXPECT_EQ(m_Journal,
              (std::vector<std::string>{"first", "second", "queued while draining", "signalled"}));
    ASSERT_EQ(box.shown.size(), c.boxes);
    if (c.boxes) {
      EXPECT_NE(box.shown[0].text.find("failed: first"), std::string::npos);
    }
    EXPECT_FALSE(outer.HasError());
    // The loop serves both rounds, so this handle would otherwise still be registered in the
    // second one.
    m_Loop.UnregisterWin32Object(signalled);
  }
}

TEST_F(MessageLoopTest, EveryQueuedKeyRunsItsAcceleratorInsteadOfBeingDispatched) {
  constexpr uint32_t kAcceleratedCode = 'S' | qv::kKeyCtrl;
  std::vector<std::string> dispatched;
  m_Loop.SetMessageHandler([&](const qv::Message& message) {
    dispatched.push_back(std::to_string(message.id) + ":" + std::to_string(message.wParam));
  });
  std::vector<uint32_t> looked;
  int ran = 0;
  const CMessageLoop::AcceleratorLookup accelerators = [&](uint32_t code) -> std::function<void()> {
    looked.push_back(code);
    // An empty function means that the key has no accelerator, and its message then goes to the
    // message handler.
    if (code != kAcceleratedCode) return {};
    return [&] { ++ran; };
  };

  qv::MessageQueue& queue = m_Loop.Queue();
  queue.Post(qv::kKeyDownMessage, 'S', qv::kKeyCtrl | 0x1234);  // other lParam bits do not count
  queue.Post(qv::kSysKeyDownMessage, 'X', qv::kKeyAlt);         // has no accelerator
  queue.Post(qv::kKeyDownMessage, 'S', qv::kKeyCtrl);           // queued behind 'X'
  queue.PostQuit(3);
  EXPECT_EQ(m_Loop.Run(accelerators), 3);
  EXPECT_EQ(ran, 2);
  // The lookup receives the key code joined with the modifier bits; the stray 0x1234 of the first
  // message is already gone.
  EXPECT_EQ(looked, (std::vector<uint32_t>{kAcceleratedCode, 'X' | qv::kKeyAlt, kAcceleratedCode}));
  // 260 is the value of kSysKeyDownMessage and 88 the code of X, the one key without an
  // accelerator.
  EXPECT_EQ(dispatched, (std::vector<std::string>{"260:88"}));
}

// A box that names no window opens over the one whose action posted the
// work that raised it: a posted call, a key's accelerator, and a worker's
// answer run inside that action's wait. A box that names its window keeps it.
TEST_F(MessageLoopTest, ABoxWithoutOwnerOpensOverTheWindowWhoseActionPostedItsWork) {
  static constexpr int64_t kActing = 7, kOther = 9;
  const auto fail = [] { AddErrorMessage("failed"); };
  const auto failOwned = [] {
    qv::ErrorBoxRequest owned;
    owned.owner = kOther;
    qv::ShowErrorBox(owned);
  };
  const CMessageLoop::AcceleratorLookup accelerators = [&](uint32_t) -> std::function<void()> {
    return fail;
  };
  RecordingErrorBox box;
  qv::MessageQueue& queue = m_Loop.Queue();
  queue.PostCall(fail);
  {
    // The origin is noted when work is posted, not when it runs: this scope has closed long before
    // Run starts.
    const qv::ScopedMessageOrigin acting(kActing);
    queue.PostCall(fail);
    queue.Post(qv::kKeyDownMessage, 'S', qv::kKeyCtrl);
    queue.PostCall(failOwned);
    queue.PostCall([] { EXPECT_EQ(qv::CurrentMessageOrigin(), kActing); });
  }
  queue.PostCall([] { EXPECT_EQ(qv::CurrentMessageOrigin(), 0); });
  {
    const qv::ScopedMessageOrigin acting(kActing);
    // The action waits for a worker, whose answer posts from its own thread.
    queue.PostCall([&] {
      // The worker is joined before the wait begins, so its answer is already queued and the
      // nested step runs it inside this call. The worker's thread sets no origin, yet the answer's
      // box has to open over kActing.
      bool answered = false;
      std::thread([&] {
        queue.PostCall([&] {
          fail();
          answered = true;
        });
      }).join();
      while (!answered) ASSERT_TRUE(m_Loop.RunNestedWaitLoop());
    });
  }
  queue.PostQuit(0);
  EXPECT_EQ(m_Loop.Run(accelerators), 0);
  std::vector<int64_t> owners;
  for (const qv::ErrorBoxRequest& shown : box.shown) owners.push_back(shown.owner);
  // In turn: the call posted without an origin, the call and the accelerator under kActing, the
  // box that named kOther, and the worker's answer.
  EXPECT_EQ(owners, (std::vector<int64_t>{0, kActing, kActing, kOther, kActing}));
  EXPECT_EQ(qv::CurrentMessageOrigin(), 0);
}

TEST_F(MessageLoopTest, ANestedStepServesHandlesAndEndsAfterTheFirstMessageOfTheUsersDoing) {
  std::vector<uint32_t> dispatched;
  m_Loop.SetMessageHandler([&](const qv::Message& message) { dispatched.push_back(message.id); });
  CLoopOwner* deferred = NewOwner("deferred");
  ASSERT_EQ(m_Loop.PostDeferredInvoke(deferred, M_Record), 1);
  qv::Event& signalled = NewEvent();
  CLoopOwner* owner = NewOwner("signalled");
  // Posts five messages while the nested step serves the handle. The first step dispatches the
  // paint message and ends at the first mouse move. The second passes over the repeated position
  // 0x00050005 and ends at 0x00060005, which makes four messages; the key is left for the third.
  owner->m_Action = [&] {
    m_Loop.Queue().Post(qv::kPaintMessage);
    m_Loop.Queue().Post(qv::kMouseMoveMessage, 0, 0x00050005);
    m_Loop.Queue().Post(qv::kMouseMoveMessage, 0, 0x00050005);
    m_Loop.Queue().Post(qv::kMouseMoveMessage, 0, 0x00060005);
    m_Loop.Queue().Post(qv::kKeyDownMessage, 'A');
  };
  ASSERT_EQ(m_Loop.RegisterWin32Object(signalled, owner), 1);
  signalled.Set();

  EXPECT_TRUE(m_Loop.RunNestedWaitLoop());  // the first new mouse position
  EXPECT_EQ(dispatched, (std::vector<uint32_t>{qv::kPaintMessage, qv::kMouseMoveMessage}));
  EXPECT_TRUE(m_Loop.RunNestedWaitLoop());  // the repeated position does not end a step
  EXPECT_EQ(dispatched.size(), 4u);
  EXPECT_EQ(m_Journal, (std::vector<std::string>{"signalled"}));

  m_Loop.Queue().PostQuit(5);
  EXPECT_TRUE(m_Loop.RunNestedWaitLoop());  // the key
  EXPECT_FALSE(m_Loop.RunNestedWaitLoop());
  EXPECT_EQ(m_Journal, (std::vector<std::string>{"signalled"}));  // deferred calls wait
  EXPECT_EQ(m_Loop.Run(), 5);  // the quit stays for the outer loop
  m_Loop.UnregisterWin32Object(signalled);
}

TEST_F(MessageLoopTest, AnyThreadMayPostWhileTheLoopRunsAndItAllRunsOnTheLoopsThread) {
  constexpr int kCalls = 200;
  constexpr uint32_t kWindowMessage = 0x0401;
  const std::thread::id uiThread = std::this_thread::get_id();
  // These plain variables need no lock: the posted calls run on the loop's thread, which is also
  // the one that checks them.
  int calls = 0;
  bool offThread = false;
  std::vector<uint64_t> windowMessages;
  m_Loop.SetMessageHandler([&](const qv::Message& message) {
    if (message.id == kWindowMessage) windowMessages.push_back(message.wParam);
  });

  // One thread posts everything with the quit last, so all 200 calls have run when the loop ends.
  std::thread poster([&] {
    m_Loop.Queue().Post(kWindowMessage, 1);
    for (int i = 0; i < kCalls; ++i) {
      m_Loop.Queue().PostCall([&] {
        offThread |= std::this_thread::get_id() != uiThread;
        ++calls;
      });
    }
    m_Loop.Queue().Post(kWindowMessage, 2);
    m_Loop.Queue().PostQuit(7);
  });
  EXPECT_EQ(RunUntilQuit(m_Loop), 7);
  poster.join();
  EXPECT_EQ(calls, kCalls);
  EXPECT_FALSE(offThread);
  EXPECT_EQ(windowMessages, (std::vector<uint64_t>{1, 2}));
}

TEST_F(MessageLoopTest, BetweenPiecesEachServerRunsOnTheLoopsThreadNeverNestedAndNotOnceRemoved) {
  std::vector<std::string> ran;
  // Declared empty and filled after first, so it is served second and can be removed while first
  // stays registered.
  std::unique_ptr<ScopedPieceServer> second;
  const ScopedPieceServer first(
      [&] {
        ran.push_back("first");
        // Work a server does that reaches a piece's end of its own.
        m_Loop.BetweenPieces();
        // The nested call has returned without running the servers again, or this function would
        // call itself without end. It has not ended the outer pass either.
        EXPECT_TRUE(m_Loop.IsBetweenPieces());
      },
      m_Loop);
  second = std::make_unique<ScopedPieceServer>([&] { ran.push_back("second"); }, m_Loop);
  EXPECT_FALSE(m_Loop.IsBetweenPieces());
  m_Loop.BetweenPieces();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(m_Loop.IsBetweenPieces());

  second.reset();
  // Away from the loop's thread the call runs no server: the single "first" added to the list
  // comes from the call after the join.
  std::thread other([&] { m_Loop.BetweenPieces(); });
  other.join();
  m_Loop.BetweenPieces();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first"}));
}

}  // namespace
