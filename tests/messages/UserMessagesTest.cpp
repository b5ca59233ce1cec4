// Message collections: the order messages came in, weakly held messages that
// leave with their destruction, the events passed on, the copies in the
// trace log, and the main view of a collection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "tests/messages/MessageViewSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

using qv::test::ScopedTraceMessages;

// A collection and what was added to it, by text, for the walks below.
struct WalkedMessages {
  CTTPtr<CUserMessages> source = MakeNewObject<CUserMessages>();
  // The handles keep the strong and weak messages alive from the test's side, and the index is the
  // order of adding: after a, b and c the next message is added[3]. Remove takes a message out of
  // the collection but leaves its handle here, so the message still exists.
  std::vector<CTTPtr<CUserMessage>> added;

  CUserMessage* Add(const char* text, bool strong = true) {
    added.push_back(NewJobMessage(nullptr, text));
    source->AddUserMessage(added.back(), strong);
    return added.back().Peek();
  }
  // The message itself is the key, and storing an empty value under it takes the message out of
  // the collection.
  void Remove(CUserMessage* message) { source->LSet(DaValue(CSPtr(message)), DaValue()); }
  // Method and anchor key belong together: M_InsertAfter goes with PR_After, M_InsertBefore with
  // PR_Before. The anchor comes as a plain pointer, read before added grows, so a reallocation of
  // the vector does not matter to it.
  void Insert(const CID& method, const CID& anchorKey, CUserMessage* anchor, const char* text) {
    added.push_back(NewJobMessage(nullptr, text));
    // Keys and their values alternate, and the method to invoke stands last, without a value.
    DaValueList in{PR_Item, DaValue(CSPtr(added.back().Peek())), anchorKey, DaValue(CSPtr(anchor)),
                   method};
    InvokeNoResult(source.Peek(), in);
  }
  std::vector<std::string> SourceOrder() const {
    std::vector<std::string> order;
    for (const DaValue& message : ItemsOf(source.Peek())) order.push_back(MessageText(message));
    return order;
  }
};

// GetNextValue returns the value at the position and moves the position on. A position that tests
// false ends the loop, so an empty view gives an empty list.
std::vector<std::string> ViewOrder(CUserMessagesOrderMap* view) {
  std::vector<std::string> order;
  for (Position position = view->GetFirstPosition(); position;)
    order.push_back(MessageText(view->GetNextValue(position)));
  return order;
}

// A view filled from a collection walks its messages in the collection's
// order, whatever changed the collection since it was last walked.
TEST(UserMessages, AFilledViewHasTheCollectionsOrderAfterEveryKindOfChange) {
  struct Case {
    const char* name;
    std::function<void(WalkedMessages&)> change;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"appended", [](WalkedMessages&) {}, {"a", "b", "c"}},
      {"last removed", [](WalkedMessages& m) { m.Remove(m.added[2].Peek()); }, {"a", "b"}},
      {"first removed", [](WalkedMessages& m) { m.Remove(m.added[0].Peek()); }, {"b", "c"}},
      {"middle removed, then one appended",
       [](WalkedMessages& m) {
         // The gap is made before the append, so d has to follow c and not take the place that b
         // left.
         m.Remove(m.added[1].Peek());
         m.Add("d");
       },
       {"a", "c", "d"}},
      {"inserted after the first",
       [](WalkedMessages& m) { m.Insert(M_InsertAfter, PR_After, m.added[0].Peek(), "x"); },
       {"a", "x", "b", "c"}},
      {"inserted before the last",
       [](WalkedMessages& m) { m.Insert(M_InsertBefore, PR_Before, m.added[2].Peek(), "x"); },
       {"a", "b", "x", "c"}},
      {"weak one destroyed",
       [](WalkedMessages& m) {
         m.Add("w", false);
         m.Add("e");
         // The messages so far are a, b, c, w, e, so index 3 is w. Its handle is the last owner of
         // a weakly held message: releasing it destroys w, and the collection has to close the gap
         // between c and e without being told.
         m.added[3].Release();
       },
       {"a", "b", "c", "e"}},
      {"all removed, then two appended",
       [](WalkedMessages& m) {
         // The handles still own a, b and c, so these leave through RemoveAll and not through
         // their destruction.
         m.source->RemoveAll();
         m.Add("d");
         m.Add("e");
       },
       {"d", "e"}},
  };
  ScopedTraceMessages trace;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so an error raised by one change is not counted against the next.
    ScopedErrorContext context;
    WalkedMessages messages;
    for (const char* text : {"a", "b", "c"}) messages.Add(text);
    // This view stays alive and attached while the change is made, so the change meets a
    // collection that has been walked and still has a view.
    CTTPtr<CUserMessagesOrderMap> before = MakeNewObject<CUserMessagesOrderMap>();
    before->AttachToMap(messages.source);  // a walk before the change
    c.change(messages);
    // The collection is checked before the view: if its own order were wrong, the comparison below
    // would blame the view.
    ASSERT_EQ(messages.SourceOrder(), c.order);
    CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
    view->AttachToMap(messages.source);
    EXPECT_EQ(ViewOrder(view.Peek()), c.order);
    view->FillFromMap(CSPtr());  // and a walk again
    EXPECT_EQ(ViewOrder(view.Peek()), c.order);
    EXPECT_FALSE(context.HasError());
  }
}

// A message put into the middle of the collection while a view walks it is
// reached where the collection holds it: the walk goes on from there.
TEST(UserMessages, AMessageInsertedDuringAWalkIsReachedInItsPlace) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  WalkedMessages messages;
  for (const char* text : {"a", "b", "c"}) messages.Add(text);
  CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
  view->AttachToMap(messages.source);
  bool inserted = false;
  // The probe holds references to inserted and messages, so both are declared before it and
  // outlive it.
  CTTPtr<CCallbackProbe> inserter = MakeProbe([&](DaValueList& in, DaValueList&) {
    const DaValue* item = in.FindByKey(PR_Item);
    if (inserted || !item || MessageText(*item) != "b") return;
    // Set before the insertion, so an event raised from inside it finds the flag and puts in no
    // second x.
    inserted = true;
    messages.Insert(M_InsertAfter, PR_After, messages.added[1].Peek(), "x");
  });
  // AttachToMap has already filled the view once without the handler. The fill that follows is the
  // walk it interrupts when b arrives.
  AddEventHandler(view.Peek(), M_OnNewItem, inserter.Peek());
  view->FillFromMap(CSPtr());
  EXPECT_TRUE(inserted);
  EXPECT_EQ(ViewOrder(view.Peek()), (std::vector<std::string>{"a", "b", "x", "c"}));
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessages, MessagesKeepTheirOrderAndAreLoggedEachTimeTheyAreAdded) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  ItemEventJournal journal(messages.Peek());
  CTTPtr<CUserMessage> first = NewJobMessage(nullptr, "first");
  CTTPtr<CUserMessage> second = NewJobMessage(nullptr, "second");
  messages->AddUserMessage(first, true);
  messages->AddUserMessage(second, true);
  // The same message a second time: the collection keeps one entry in its first place and raises
  // no new event, but the trace log still gets its third copy.
  messages->AddUserMessage(first, true);

  std::vector<std::string> order;
  for (const DaValue& message : ItemsOf(messages.Peek())) order.push_back(MessageText(message));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(journal.events, (std::vector<std::string>{"M_OnNewItem first", "M_OnNewItem second"}));
  EXPECT_EQ(trace->GetCount(), 3);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessages, AWeakMessageLeavesWithItsDestructionAStrongOneStays) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  ItemEventJournal journal(messages.Peek());
  CTTPtr<CUserMessage> weak = NewJobMessage(nullptr, "weak");
  CTTPtr<CUserMessage> strong = NewJobMessage(nullptr, "strong");
  messages->AddUserMessage(weak, false);
  messages->AddUserMessage(strong, true);
  // Kept only to compare addresses once the handle is empty. The object survives because the
  // collection holds it strongly.
  CFunc* strongObject = strong.Peek();
  weak.Release();
  strong.Release();
  const std::vector<DaValue> left = ItemsOf(messages.Peek());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].GetPtr(), strongObject);
  // Two additions and one removal. The strong message lost its handle too, but caused no event.
  ASSERT_EQ(journal.events.size(), 3u);
  EXPECT_EQ(journal.events[2].rfind("M_OnRemoveItem", 0), 0u);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessages, ChangesAndSelectionsOfMessagesReachTheObservers) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  CTTPtr<CUserMessage> message = NewJobMessage(nullptr, "watched");
  messages->AddUserMessage(message, true);
  // Made after the message was added, so the journal holds no M_OnNewItem and starts with the
  // change.
  ItemEventJournal journal(messages.Peek());
  // Makes the message raise M_OnChange itself; the collection passes it on to its observers as
  // M_OnChangeItem.
  Invoke1(message.Peek(), M_ForceFireEvent, PR_Method, M_OnChange);
  message->SetSelectedState(true, false);
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"M_OnChangeItem watched", "M_OnSelectItem watched"}));
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessages, WithoutAnErrorOrWithoutATraceListAMessageIsFollowedButNotLogged) {
  ScopedTraceMessages trace;
  {
    ScopedErrorContext context;
    CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
    // Created directly and given no error, so there is nothing to log: the collection counts it
    // and the trace stays at 0.
    CTTPtr<CUserMessage> bare = MakeNewObject<CUserMessage>();
    messages->AddUserMessage(bare, true);
    EXPECT_EQ(messages->GetCount(), 1);
    EXPECT_EQ(trace->GetCount(), 0);
    EXPECT_FALSE(context.HasError());
  }
  // Takes the global trace list away while the scoped object still exists, so the next addition
  // finds no list to log into.
  SetGlobalObject(CTraceMessages::ClassKey(), DaValue());
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  ItemEventJournal journal(messages.Peek());
  CTTPtr<CUserMessage> message = NewJobMessage(nullptr, "unlogged");
  messages->AddUserMessage(message, true);
  EXPECT_EQ(messages->GetCount(), 1);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessages::AddUserMessage"));
  // The expected error is dropped before the event, which must still arrive although logging
  // failed.
  context.ReleaseError();
  Invoke1(message.Peek(), M_ForceFireEvent, PR_Method, M_OnChange);
  EXPECT_EQ(journal.events.back(), "M_OnChangeItem unlogged");
}

TEST(UserMessages, AHandlerWithoutSenderReportsIt) {
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  // Invoked by hand with no parameters, unlike an event passed on from a message, so PR_Sender is
  // absent.
  InvokeGet(messages.Peek(), M_OnChange);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Sender parameter is not supplied"});
}

TEST(UserMessages, TheMainViewIsTheLastAttachedViewOfAllMessages) {
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  EXPECT_FALSE(FindUserMessagesOrderMap(messages.Peek()).IsNotNull());
  // The caller's variable owns the view that is returned, so each view lasts as long as its
  // variable, and the order of the calls is the order of attachment.
  const auto attachView = [&](int32_t flag) {
    CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
    CTTPtr<CUSISOrderGenerator> generator = MakeNewObject<CUSISOrderGenerator>();
    generator->m_nCollectionFlag = flag;
    view->FillFromMap(generator);
    view->AttachToMap(messages);
    return view;
  };
  CTTPtr<CUserMessagesOrderMap> warnings = attachView(kCollectionWarning);
  EXPECT_FALSE(FindUserMessagesOrderMap(messages.Peek()).IsNotNull());
  CTTPtr<CUserMessagesOrderMap> first = attachView(kCollectionAll);
  CTTPtr<CUserMessagesOrderMap> second = attachView(kCollectionAll);
  CTTPtr<CUserMessagesOrderMap> found = attachView(kCollectionFound);
  // The view of found messages was attached last but has another flag, so the search passes over
  // it to the later of the two views of all messages.
  EXPECT_EQ(FindUserMessagesOrderMap(messages.Peek()).GetPtr(), second.Peek());
  // Releasing the handle ends the view although it was attached, and the search falls back to the
  // earlier one.
  second.Release();
  EXPECT_EQ(FindUserMessagesOrderMap(messages.Peek()).GetPtr(), first.Peek());
  EXPECT_FALSE(context.HasError());
}

}  // namespace
