/*
 * Subscribes listener objects to an event of a source object, fires it, and checks who was called,
 * in which order and with which parameters. Listeners append their names to one static list, so
 * the order across several of them can be read from it. The fixture clears that list before a test
 * starts, and a test that needs its second firing alone clears it in between. Handlers that change
 * subscriptions, report an error or read a dying source are plugged in through m_OnEvent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ContainerTestSupport.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"

namespace {

const CID M_OnSomething("M_OnSomething"), PR_Extra("PR_Extra");

class CEventSource : public CFuncWEvents {
  QV_DECLARE_CLASS(CEventSource, CFuncWEvents)
 public:
  // Registered below, so that tests can set and read it by key as well as directly.
  int64_t m_nState = 0;
};

// Notes, per firing, its name and the parameters it was called with.
class CEventListener : public CStdFunc {
  QV_DECLARE_CLASS(CEventListener, CStdFunc)
 public:
  static inline std::vector<std::string> s_Calls;
  std::string m_StrName;
  DaValueList m_LastIn;
  std::function<void(CEventListener*, DaValueList&)> m_OnEvent;
  void MOnSomething(DaValueList& in, DaValueList&) {
    // The name is noted before m_OnEvent runs, so a call whose handler unsubscribes or reports an
    // error still shows in the list.
    s_Calls.push_back(m_StrName);
    m_LastIn = in;
    if (m_OnEvent) m_OnEvent(this, in);
  }
  // Keeps nothing of the call: the sender is being destroyed.
  void MOnBeforeDestruct(DaValueList& in, DaValueList&) {
    s_Calls.push_back(m_StrName);
    if (m_OnEvent) m_OnEvent(this, in);
  }
};

}  // namespace

QV_REGISTER_CLASS(CEventSource)
QV_REGISTER_MEMBER(CEventSource, m_nState, CInt64Member, 0)
QV_REGISTER_CLASS(CEventListener)
QV_REGISTER_METHOD(CEventListener, OnSomething)
QV_REGISTER_METHOD(CEventListener, OnBeforeDestruct)

namespace {

class Events : public ::testing::Test {
 protected:
  void SetUp() override { CEventListener::s_Calls.clear(); }

  CTTPtr<CEventListener> Listener(const char* name) {
    CTTPtr<CEventListener> listener = MakeNewObject<CEventListener>();
    listener.Peek()->m_StrName = name;
    return listener;
  }
  void Fire() { source.Peek()->FireEventByKey(M_OnSomething); }

  CTTPtr<CEventSource> source = MakeNewObject<CEventSource>();
  // Declared after source, so it is built later and destroyed earlier.
  ScopedErrorContext context;
};

TEST_F(Events, NewestSubscriberIsCalledFirst) {
  CTTPtr<CEventListener> a = Listener("a"), b = Listener("b"), c = Listener("c");
  for (CEventListener* listener : {a.Peek(), b.Peek(), c.Peek()})
    AddEventHandler(source.Peek(), M_OnSomething, listener);
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"c", "b", "a"}));
  // Fire passes nothing but the event key, so the source itself must have added PR_Sender.
  EXPECT_EQ(c.Peek()->m_LastIn.LookupByKey(PR_Sender).GetPtr(), source.Peek());
}

TEST_F(Events, SubscribingTwiceKeepsOneEntry) {
  CTTPtr<CEventListener> a = Listener("a");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  // A second entry for the same listener would show as a, a in the list.
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"a"}));
}

TEST_F(Events, SubscribersAreHeldWeakly) {
  CTTPtr<CEventListener> a = Listener("a");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  // The local pointer is the only strong owner; subscribing added none.
  EXPECT_EQ(a.Peek()->StrongCount(), 1);
  {
    CTTPtr<CEventListener> gone = Listener("gone");
    AddEventHandler(source.Peek(), M_OnSomething, gone.Peek());
  }
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"a"}));
  // The dead entry was pruned; the event keeps its entry even when all died.
  a.Release();
  Fire();
  // HasHandlers therefore tells that the event has an entry, not that a living subscriber is left.
  EXPECT_TRUE(source.Peek()->HasHandlers(M_OnSomething));
  EXPECT_FALSE(context.HasError());
}

TEST_F(Events, UnsubscribingTheOnlySubscriberRemovesTheEvent) {
  CTTPtr<CEventListener> a = Listener("a");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  RemoveEventHandler(source.Peek(), M_OnSomething, a.Peek());
  // An explicit removal of the last subscriber drops the event's entry, whereas the death of the
  // last subscriber leaves it in place.
  EXPECT_FALSE(source.Peek()->HasHandlers(M_OnSomething));
  RemoveEventHandler(source.Peek(), M_OnSomething, a.Peek());  // not subscribed: nothing
  EXPECT_FALSE(context.HasError());
}

TEST_F(Events, UnsubscribingDuringAFiring) {
  CTTPtr<CEventListener> a = Listener("a"), b = Listener("b"), c = Listener("c");
  for (CEventListener* listener : {a.Peek(), b.Peek(), c.Peek()})
    AddEventHandler(source.Peek(), M_OnSomething, listener);
  // c leaves itself and takes a with it: a is not called any more.
  c.Peek()->m_OnEvent = [&](CEventListener* self, DaValueList&) {
    RemoveEventHandler(source.Peek(), M_OnSomething, self);
    RemoveEventHandler(source.Peek(), M_OnSomething, a.Peek());
  };
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"c", "b"}));
  CEventListener::s_Calls.clear();
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"b"}));
}

TEST_F(Events, SubscribingDuringAFiringTakesEffectNextTime) {
  CTTPtr<CEventListener> a = Listener("a"), late = Listener("late");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  // This handler also runs in the second firing and subscribes late again, which is a repeat and
  // adds no entry.
  a.Peek()->m_OnEvent = [&](CEventListener*, DaValueList&) {
    AddEventHandler(source.Peek(), M_OnSomething, late.Peek());
  };
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"a"}));
  CEventListener::s_Calls.clear();
  Fire();
  // The newcomer has gone to the front like any later subscriber, so it is called before the one
  // that added it.
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"late", "a"}));
}

TEST_F(Events, SubscriptionParametersAreChecked) {
  struct Case {
    DaValueList in;
    const char* text;
  };
  CTTPtr<CEventListener> a = Listener("a");
  // A list holds key and value pairs followed by the key of the method to call. The first two
  // cases leave out one required pair; the last two supply both but put the number 5 where a
  // method key or an object belongs, and there the error text names the method that refused.
  const Case cases[] = {
      {{PR_CallbackFunc, DaValue::Strong(a.Peek()), M_AddEventHandler},
       "PR_Method parameter is not supplied"},
      {{PR_Method, M_OnSomething, M_AddEventHandler}, "PR_CallbackFunc parameter is not supplied"},
      {{PR_Method, 5, PR_CallbackFunc, DaValue::Strong(a.Peek()), M_AddEventHandler},
       "CFuncWEvents::MAddEventHandler"},
      {{PR_Method, M_OnSomething, PR_CallbackFunc, 5, M_AddEventHandler},
       "CFuncWEvents::MAddEventHandler"},
  };
  for (const Case& c : cases) {
    // One context per case, so a text reported for an earlier case cannot satisfy a later one.
    ScopedErrorContext inner;
    DaValueList in = c.in, out;
    Invoke(source.Peek(), in, out);
    EXPECT_TRUE(HasErrorText(inner.ErrorTexts(), c.text)) << c.text;
  }
  EXPECT_FALSE(source.Peek()->HasHandlers(M_OnSomething));
}

TEST_F(Events, RemovingFromASourceWithoutSubscribersChecksNothing) {
  // Only the method key is passed, without PR_Method or PR_CallbackFunc. Subscribing would report
  // that; removal reports nothing while the source has no subscribers.
  DaValueList in{M_RemoveEventHandler}, out;
  Invoke(source.Peek(), in, out);
  source.Peek()->FireEventByKey(M_OnSomething);
  EXPECT_FALSE(context.HasError());
}

TEST_F(Events, FireEventLeavesTheSenderInTheCallersList) {
  CTTPtr<CEventListener> a = Listener("a");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  DaValueList in{PR_Extra, 1, M_OnSomething};
  source.Peek()->FireEvent(in);
  // One pair and the event key make 3 values; the added PR_Sender pair makes 5.
  EXPECT_EQ(in.Count(), 5u);
  EXPECT_EQ(in.LookupByKey(PR_Sender).GetPtr(), source.Peek());
  EXPECT_EQ(a.Peek()->m_LastIn.LookupByKey(PR_Extra).GetInt(), 1);
  DaValueList again{PR_Sender, 7, M_OnSomething};
  source.Peek()->FireEvent(again);
  // PR_Sender is already in this list, so its value 7 is replaced by the source and the count
  // stays 3.
  EXPECT_EQ(again.Count(), 3u);
  EXPECT_EQ(again.LookupByKey(PR_Sender).GetPtr(), source.Peek());
}

TEST_F(Events, ForceFireDeliversOnlyTheSender) {
  CTTPtr<CEventListener> a = Listener("a");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  Invoke2(source.Peek(), M_ForceFireEvent, PR_Method, M_OnSomething, PR_Extra, 3);
  ASSERT_EQ(CEventListener::s_Calls.size(), 1u);
  // The sender pair and the event key are all that arrives: PR_Extra, given to the forcing call,
  // is not handed on.
  EXPECT_EQ(a.Peek()->m_LastIn.Count(), 3u);
  EXPECT_EQ(a.Peek()->m_LastIn.LookupByKey(PR_Sender).GetPtr(), source.Peek());
}

TEST_F(Events, HandlerErrorStopsTheRestOfTheFiring) {
  CTTPtr<CEventListener> a = Listener("a"), b = Listener("b");
  AddEventHandler(source.Peek(), M_OnSomething, a.Peek());
  AddEventHandler(source.Peek(), M_OnSomething, b.Peek());
  // The listener b subscribed last and is called first, so its error keeps a from being called at
  // all.
  b.Peek()->m_OnEvent = [](CEventListener*, DaValueList&) {
    AddGeneralError("General Error: test");
  };
  Fire();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"b"}));
}

TEST_F(Events, BeforeDestructIsFiredWhileTheSourceCanStillBeRead) {
  CTTPtr<CEventListener> a = Listener("a");
  // Neither the default 0 nor the 42 set below, so a handler that never ran is told apart from one
  // that read a wrong state.
  int64_t stateSeen = -1;
  a.Peek()->m_OnEvent = [&](CEventListener* self, DaValueList& in) {
    stateSeen = in.LookupByKey(PR_Sender).GetPtr()->GetMember(CID("m_nState")).GetInt();
    self->m_LastIn.Clear();  // a reference to the source must not outlive its destruction
  };
  source->LSet(CID("m_nState"), 42);
  AddEventHandler(source.Peek(), M_OnBeforeDestruct, a.Peek());
  // A weak reference sees the end of the source without delaying it.
  CWPtr watch(source.Peek());
  // Drops the only strong reference, so the event fires and the source is destroyed inside this
  // call. The fixture's pointer is empty afterwards, and Fire must not be used any more in this
  // test.
  source.Release();
  EXPECT_EQ(CEventListener::s_Calls, (std::vector<std::string>{"a"}));
  EXPECT_EQ(stateSeen, 42);
  EXPECT_FALSE(watch);
}

}  // namespace
