// Message collections: the order messages came in, weakly held messages that
// leave with their destruction, the events passed on, the copies in the
// trace log, and the main view of a collection.
#include <gtest/gtest.h>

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

TEST(UserMessages, MessagesKeepTheirOrderAndAreLoggedEachTimeTheyAreAdded) {
  ScopedErrorContext context;
  ScopedTraceMessages trace;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  ItemEventJournal journal(messages.Peek());
  CTTPtr<CUserMessage> first = NewJobMessage(nullptr, "first");
  CTTPtr<CUserMessage> second = NewJobMessage(nullptr, "second");
  messages->AddUserMessage(first, true);
  messages->AddUserMessage(second, true);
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
  CFunc* strongObject = strong.Peek();
  weak.Release();
  strong.Release();
  const std::vector<DaValue> left = ItemsOf(messages.Peek());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].GetPtr(), strongObject);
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
  ItemEventJournal journal(messages.Peek());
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
    CTTPtr<CUserMessage> bare = MakeNewObject<CUserMessage>();
    messages->AddUserMessage(bare, true);
    EXPECT_EQ(messages->GetCount(), 1);
    EXPECT_EQ(trace->GetCount(), 0);
    EXPECT_FALSE(context.HasError());
  }
  SetGlobalObject(CTraceMessages::ClassKey(), DaValue());
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  ItemEventJournal journal(messages.Peek());
  CTTPtr<CUserMessage> message = NewJobMessage(nullptr, "unlogged");
  messages->AddUserMessage(message, true);
  EXPECT_EQ(messages->GetCount(), 1);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessages::AddUserMessage"));
  context.ReleaseError();
  Invoke1(message.Peek(), M_ForceFireEvent, PR_Method, M_OnChange);
  EXPECT_EQ(journal.events.back(), "M_OnChangeItem unlogged");
}

TEST(UserMessages, AHandlerWithoutSenderReportsIt) {
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  InvokeGet(messages.Peek(), M_OnChange);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Sender parameter is not supplied"});
}

TEST(UserMessages, TheMainViewIsTheLastAttachedViewOfAllMessages) {
  ScopedErrorContext context;
  CTTPtr<CUserMessages> messages = MakeNewObject<CUserMessages>();
  EXPECT_FALSE(FindUserMessagesOrderMap(messages.Peek()).IsNotNull());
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
  EXPECT_EQ(FindUserMessagesOrderMap(messages.Peek()).GetPtr(), second.Peek());
  second.Release();
  EXPECT_EQ(FindUserMessagesOrderMap(messages.Peek()).GetPtr(), first.Peek());
  EXPECT_FALSE(context.HasError());
}

}  // namespace
