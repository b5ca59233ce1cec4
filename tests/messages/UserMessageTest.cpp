// User messages as the pages read them: types, texts, codes and time stamps;
// their buttons and where a press goes; selection through an item's children.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/system/SystemTexts.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "tests/messages/UserMessageSupport.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using qv::test::NewMessage;
using qv::test::StringValue;

DaValue Ask(CUserMessage* message, const CID& method) { return InvokeGet(message, method); }

// An attribute that is absent reads as "<null>", so that it differs from one that is there but
// empty, such as the time stamp of a message without an error.
std::string AskText(CUserMessage* message, const CID& method) {
  const DaValue answer = Ask(message, method);
  return answer.IsNotNull() ? TextOf(answer) : "<null>";
}

TEST(UserMessage, TheTypeFollowsTheSeverityAlone) {
  // Severity 6000 gives type 1 and 7000 gives type 2. Severity 2000 gives type 3 only when the
  // retry period is an integer; a text or no value gives 0. At severity 1000 even an integer
  // period does not matter.
  struct Case {
    int32_t severity;
    DaValue retry;
    int64_t type;
  } cases[] = {
      {2000, 30, 3},        {2000, StringValue("in 30 seconds"), 0},
      {2000, DaValue(), 0}, {6000, DaValue(), 1},
      {7000, DaValue(), 2}, {8000, DaValue(), 0},
      {1000, 30, 0},
  };
  for (const Case& c : cases) {
    ScopedErrorContext context;
    // The error's own severity says otherwise; only the message's counts.
    CTTPtr<CUserMessage> message =
        NewMessage(c.severity, {EATTR_SEVERITY, 9000, EATTR_AUTOMATIC_RETRY_TXT, c.retry});
    EXPECT_EQ(Ask(message.Peek(), M_GetMessageType).GetInt(), c.type) << c.severity;
    EXPECT_EQ(Ask(message.Peek(), M_GetSeverity).GetInt(), c.severity);
    EXPECT_FALSE(context.HasError());
  }
}

TEST(UserMessage, AttributesAreTheLatestTheErrorsGave) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(
      7000,
      {EATTR_MSG_TXT, StringValue("first"), EATTR_SRC_FILENAME, StringValue("/home/me/a.txt")});
  // A further error is merged into the one the message already has: the text is replaced, while
  // the source name stays because this error does not carry one.
  Invoke1(message.Peek(), M_AddError, EATTR_MSG_TXT, StringValue("second"));
  Invoke1(message.Peek(), M_AddError, EATTR_DST_FILENAME, StringValue("/media/stick/a.txt"));
  EXPECT_EQ(AskText(message.Peek(), M_GetMessageText), "second");
  EXPECT_EQ(AskText(message.Peek(), M_GetSrcItemDesc), "/home/me/a.txt");
  EXPECT_EQ(AskText(message.Peek(), M_GetDstItemDesc), "/media/stick/a.txt");
  EXPECT_EQ(AskText(message.Peek(), M_GetErrorDesc), "<null>");
  // Three entries remain from four attributes given: the text, counted once, and the two file
  // names.
  EXPECT_EQ(message->m_StdErrorPtr->ItemCount(), 3);

  // Without an error every attribute is the null value, the time stamp an empty text.
  CTTPtr<CUserMessage> bare = NewMessage(3000);
  // The group text is not in this list because it is not null when absent; it falls back to the
  // unspecified group, as the test of the group texts shows.
  for (const CID& method : {M_GetMessageText, M_GetMessageDesc, M_GetErrorDesc, M_GetSrcItemDesc,
                            M_GetDstItemDesc, M_GetCtxDesc, M_GetAutoRetryPeriod, M_GetWarningDesc,
                            M_GetSystemErrorCode, M_GetSystemErrorDesc})
    EXPECT_FALSE(Ask(bare.Peek(), method).IsNotNull()) << method.ToString();
  EXPECT_EQ(AskText(bare.Peek(), M_GetTimeStamp), "");
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessage, WarningAndGroupTexts) {
  const qv::test::EnglishTexts english;
  // Only the integers 0 to 2 have a warning text. An integer beyond them and a text holding a
  // digit both give null, so the value is not converted.
  struct Case {
    DaValue warning;
    const char* text;
  } warnings[] = {{0, "The item changed in more than one folder"},
                  {1, "The item would be deleted"},
                  {2, "The item differs substantially between the folders"},
                  {3, "<null>"},
                  {StringValue("0"), "<null>"}};
  for (const Case& c : warnings) {
    CTTPtr<CUserMessage> message = NewMessage(6000, {EATTR_SYNC_ITEM_WARNING_ID, c.warning});
    EXPECT_EQ(AskText(message.Peek(), M_GetWarningDesc), c.text);
  }
  // The expected group texts come from the language tables, so a change of wording there does not
  // break this test; only the choice of the key is checked.
  std::string unspecified, accessDenied;
  CTTPtr<CLocMaster> master = ObtainLocMaster();
  ASSERT_TRUE(master.Peek()->GetText(CID("e_unspecified_group"), unspecified));
  ASSERT_TRUE(master.Peek()->GetText(CID("e_access_denied"), accessDenied));
  // Of these values only the integer 13 selects the access text. Zero, the text "13" and an absent
  // group fall back to the unspecified group, so the answer is never null here.
  const struct {
    DaValue group;
    std::string text;
  } groups[] = {{13, accessDenied},
                {17, unspecified},
                {0, unspecified},
                {StringValue("13"), unspecified},
                {DaValue(), unspecified}};
  for (const auto& c : groups) {
    CTTPtr<CUserMessage> message = NewMessage(7000, {EATTR_SYNC_ITEM_GROUP_ERROR_ID, c.group});
    EXPECT_EQ(AskText(message.Peek(), M_GetGroupDesc), c.text);
  }
}

TEST(UserMessage, WithoutLanguageTablesAGroupTextIsItsKey) {
  qv::test::ScratchApplicationFolder empty;
  // The master is created after the scratch folder and made the global one before the message asks
  // for its text, so the lookup goes to a master without tables.
  CTTPtr<CLocMaster> master = qv::test::NewLocMaster();
  const qv::test::ScopedGlobalLocMaster global(master);
  CTTPtr<CUserMessage> message = NewMessage(7000, {EATTR_SYNC_ITEM_GROUP_ERROR_ID, 13});
  EXPECT_EQ(AskText(message.Peek(), M_GetGroupDesc), "e_access_denied");
}

TEST(UserMessage, SystemErrorCodeAndText) {
  ScopedErrorContext context;
  // The code is shown as 0x and eight digits, and the description is the system's text for it,
  // checked to hold no line break so that it fits on one line.
  CTTPtr<CUserMessage> denied = NewMessage(7000, {EATTR_HRESULT, 0x80070005});
  EXPECT_EQ(AskText(denied.Peek(), M_GetSystemErrorCode), "0x80070005");
  EXPECT_EQ(AskText(denied.Peek(), M_GetSystemErrorDesc), FormatSystemErrorText(0x80070005, false));
  EXPECT_EQ(AskText(denied.Peek(), M_GetSystemErrorDesc).find_first_of("\r\n"), std::string::npos);
  // A code the system has no text for still gets a description: the word Error and the code in
  // eight lower-case hex digits.
  CTTPtr<CUserMessage> unknown = NewMessage(7000, {EATTR_HRESULT, 0x8007FFF0});
  EXPECT_EQ(AskText(unknown.Peek(), M_GetSystemErrorDesc), "Error 8007fff0");
  // A code of 0 and a code given as text both count as no code, so neither a number nor a
  // description is shown for them.
  for (const DaValue& none : {DaValue(0), StringValue("0x80070005")}) {
    CTTPtr<CUserMessage> message = NewMessage(7000, {EATTR_HRESULT, none});
    EXPECT_EQ(AskText(message.Peek(), M_GetSystemErrorCode), "<null>");
    EXPECT_EQ(AskText(message.Peek(), M_GetSystemErrorDesc), "<null>");
  }
  EXPECT_EQ(GetErrorHResult(denied->m_StdErrorPtr.Peek()), 0x80070005);
  EXPECT_EQ(GetErrorHResult(nullptr), 0);
  EXPECT_FALSE(context.HasError());
}

// A file time counts units of 100 nanoseconds from 1601. 11644473600 is the number of seconds from
// there to 1970, and a second has 10000000 units, so FileTimeOf(0) is 116444736000000000.
constexpr uint64_t FileTimeOf(int64_t unixSeconds) {
  return static_cast<uint64_t>(unixSeconds + 11644473600) * 10000000;
}

TEST(UserMessage, TimeStampInTheUsersShortDateAndTime) {
  const qv::test::EnglishTexts english;
  const qv::test::ScopedEnvironment all("LC_ALL", "C");
  // In a POSIX zone text the sign is reversed: CET-1 is one hour ahead of UTC. It names no summer
  // time, so the offset is one hour on any date and 14:07 UTC reads as 15:07.
  const qv::test::ScopedEnvironment zone("TZ", "CET-1");
  tzset();
  // The second stamp is one unit short of a full minute after 1970 began, and still reads 01:00:
  // seconds are cut off, not rounded. A stamp beyond the range gives a fixed text, a stamp of the
  // wrong type an empty one, and neither reports an error.
  struct Case {
    DaValue stamp;
    const char* text;
  } cases[] = {
      {static_cast<int64_t>(FileTimeOf(1709647620)), "03/05/24 15:07"},  // 14:07 UTC
      {static_cast<int64_t>(FileTimeOf(0) + 599999999), "01/01/70 01:00"},
      {INT64_MAX, "Time out of range"},
      {StringValue("yesterday"), ""},
  };
  for (const Case& c : cases) {
    ScopedErrorContext context;
    CTTPtr<CUserMessage> message = NewMessage(2000, {EATTR_TIMESTAMP, c.stamp});
    EXPECT_EQ(AskText(message.Peek(), M_GetTimeStamp), c.text);
    EXPECT_FALSE(context.HasError());
  }
  tzset();
}

TEST(UserMessage, TheLinkIsTheObjectIdOfTheLinkedObject) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(3000);
  EXPECT_EQ(Ask(message.Peek(), M_GetLinkID).GetKey(), NullCID);
  CTTPtr<CCallbackProbe> job = MakeProbe();
  // The link is weak, so it does not keep the job alive; the check after the job's release depends
  // on this.
  message->LSet(ATTR_LINKED_SOLUTION, DaValue::Weak(job.Peek()));
  const CID id = Ask(message.Peek(), M_GetLinkID).GetKey();
  ASSERT_NE(id, NullCID);
  // The ID leads back to the same object while it lives, which is how the receiver of a link ID
  // can reach the job.
  EXPECT_EQ(CThreadGlobals::Instance().IDToFunc(id.Bytes()).Get(), job.Peek());
  EXPECT_EQ(message->GetLinkedSolutionID(), id);
  // This drops the last strong reference. The message then answers NullCID instead of an ID that
  // leads nowhere.
  job = CTTPtr<CCallbackProbe>();
  EXPECT_EQ(message->GetLinkedSolutionID(), NullCID);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessage, ItsTextIsTheErrorsOrElseTheMapsOwn) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(7000, {EATTR_MSG_TXT, StringValue("broken")});
  // With an error present the message renders exactly as that error does; its own map is rendered
  // only when there is none, as the bare message below shows.
  EXPECT_EQ(RenderedText(message.Peek(), 7000), RenderedText(message->m_StdErrorPtr.Peek(), 7000));
  CTTPtr<CUserMessage> bare = NewMessage(3000);
  bare->LSet(ATTR_USIS, CID("USIS_Demo"));
  EXPECT_NE(RenderedText(bare.Peek(), 7000).find("USIS_Demo"), std::string::npos);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessage, ItsErrorIsShownInTheErrorBox) {
  // The recording box must exist before ShowErrorBox is called, so that the text lands in
  // box.shown where the test can read it.
  RecordingErrorBox box;
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message =
      NewMessage(7000, {EATTR_SEVERITY, 7000, EATTR_MSG_TXT, StringValue("The stick is full")});
  message->ShowErrorBox();
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown[0].text.find("The stick is full"), std::string::npos);
  EXPECT_FALSE(context.HasError());
}

// Buttons.

TEST(UserMessageButtons, OneListPerMessageThatDiesWithIt) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(7000);
  CTTPtr<CUserMessageButtons> list = message->GetButtons();
  ASSERT_NE(list.Peek(), nullptr);
  // Repeated calls give the same list, by the method and by the message key alike, so buttons
  // added through one pointer are seen through the others.
  EXPECT_EQ(message->GetButtons().Peek(), list.Peek());
  EXPECT_EQ(Ask(message.Peek(), M_GetButtons).GetPtr(), list.Peek());
  EXPECT_EQ(list->m_DaOwner.GetPtr(), message.Peek());
  // The message holds its list strongly, so the way back has to be weak; two strong references
  // would keep each other alive and the message would not die.
  EXPECT_TRUE(list->m_DaOwner.IsWeak());

  // The second argument is the owner. Null makes the message itself the owner, as the check of
  // GetOwnerValue shows.
  ASSERT_TRUE(CUserMessage::AddButton(list.Peek(), nullptr, COMMAND_RETRY, 0, DaValue(), NullCID));
  CTTPtr<CUserMessageButton> button = list->FindButtonByType(COMMAND_RETRY);
  ASSERT_NE(button.Peek(), nullptr);
  EXPECT_EQ(button->GetOwnerValue().GetPtr(), message.Peek());
  EXPECT_EQ(list->FindButtonByType(COMMAND_SKIP).Peek(), nullptr);

  // The weak pointers are taken before the test gives up its own references, so they can tell who
  // else still holds the objects.
  const CWPtr listLeft(list.Peek()), buttonLeft(button.Peek());
  list = CTTPtr<CUserMessageButtons>();
  button = CTTPtr<CUserMessageButton>();
  // The message alone keeps the list now; when it goes as well, the list dies and takes the button
  // with it.
  EXPECT_FALSE(listLeft->IsDestroyed());
  message = CTTPtr<CUserMessage>();
  EXPECT_FALSE(listLeft);
  EXPECT_FALSE(buttonLeft);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessageButtons, CaptionsKindsAndInternalMethods) {
  const qv::test::EnglishTexts english;
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(7000);
  // The raw pointer stays valid after the temporary is gone because the message holds the list, so
  // message must outlive each use of it.
  CUserMessageButtons* list = message->GetButtons().Peek();
  ASSERT_TRUE(CUserMessage::AddButton(list, nullptr, COMMAND_RETRY, 0, DaValue(), NullCID));
  ASSERT_TRUE(CUserMessage::AddButton(list, nullptr, NullCID, 3, StringValue("OnErrorDetailsFunc"),
                                      CID("view_error_details")));
  ASSERT_TRUE(CUserMessage::AddButton(list, nullptr, NullCID, 1, DaValue(), NullCID));
  ASSERT_TRUE(
      CUserMessage::AddButton(list, nullptr, CID("COMMAND_NO_TEXT"), 0, DaValue(), NullCID));
  const std::vector<DaValue> buttons = ItemsOf(list);
  ASSERT_EQ(buttons.size(), 4u);
  // The caption is the text of the caption ID if one is given, else that of the button's type.
  // With neither it is "unspec LID", and a type without a text shows its own name. The internal
  // method is null where none was given.
  const struct {
    const char* caption;
    int64_t kind;
    const char* method;
  } expected[] = {{"Retry", 0, "<null>"},
                  {"Details", 3, "OnErrorDetailsFunc"},
                  {"unspec LID", 1, "<null>"},
                  {"COMMAND_NO_TEXT", 0, "<null>"}};
  for (size_t i = 0; i < buttons.size(); ++i) {
    CFunc* button = buttons[i].GetPtr();
    EXPECT_EQ(TextOf(InvokeGet(button, M_ToString)), expected[i].caption);
    EXPECT_EQ(InvokeGet(button, M_GetType).GetInt(), expected[i].kind);
    const DaValue method = InvokeGet(button, M_GetInternalMethod);
    EXPECT_EQ(method.IsNotNull() ? TextOf(method) : "<null>", expected[i].method);
  }
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessageButtons, APressGoesToALiveOwnerOnly) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> message = NewMessage(7000);
  DaValue pressed;
  // The handler receives the button under PR_Button and writes to pressed by reference, so pressed
  // is declared before the probe.
  CTTPtr<CCallbackProbe> owner = MakeProbe([&](DaValueList& in, DaValueList&) {
    if (in.Last().IsKeyEqual(M_ButtonPressed)) pressed = in.LookupByKey(PR_Button);
  });
  CUserMessageButtons* list = message->GetButtons().Peek();
  // Here the button gets an owner of its own, so the press goes to the probe and not to the
  // message that holds the button.
  ASSERT_TRUE(CUserMessage::AddButton(list, owner.Peek(), COMMAND_SKIP, 0, DaValue(), NullCID));
  CTTPtr<CUserMessageButton> button = list->FindButtonByType(COMMAND_SKIP);
  InvokeGet(button.Peek(), M_ButtonPressed);
  EXPECT_EQ(pressed.GetPtr(), button.Peek());
  EXPECT_EQ(owner->m_nCalls, 1);

  // The button keeps its owner weakly, so the owner dies here. A press after that does nothing and
  // is no error.
  owner = CTTPtr<CCallbackProbe>();
  InvokeGet(button.Peek(), M_ButtonPressed);
  EXPECT_FALSE(context.HasError());
}

// Selection. Stand-ins for the item controllers: the message reads them by
// member key only.

class CTestItemController : public CStdFunc {
  QV_DECLARE_CLASS(CTestItemController, CStdFunc)
 public:
  // The item owns the node of its children but only points weakly at its message, which in turn
  // points weakly at the item; neither keeps the other alive.
  CSPtr m_SlnDoChildrenSyncPtr;
  CWPtr m_SyncItemMessagePtr;
};
class CTestChildrenController : public CStdFunc {
  QV_DECLARE_CLASS(CTestChildrenController, CStdFunc)
 public:
  CSPtr m_ChildrenMapPtr;
};

}  // namespace

// Registration gives the members the keys by which a message reads them. The kind has to match the
// declared pointer: CStrongMember for CSPtr, CWeakMember for CWPtr.
QV_REGISTER_CLASS(CTestItemController)
QV_REGISTER_MEMBER(CTestItemController, m_SlnDoChildrenSyncPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CTestItemController, m_SyncItemMessagePtr, CWeakMember, 0)
QV_REGISTER_CLASS(CTestChildrenController)
QV_REGISTER_MEMBER(CTestChildrenController, m_ChildrenMapPtr, CStrongMember, 0)

namespace {

// Items with their messages: items[0] holds items 1 and 2, item 1 holds item 3.
struct ItemTree {
  // Item and message are linked both ways, since a selection walks from a message to its item, on
  // to the item's children and from each child to that child's message. All four items exist
  // before Hold connects them.
  ItemTree() {
    for (int i = 0; i < 4; ++i) {
      items.push_back(MakeNewObject<CTestItemController>());
      messages.push_back(NewMessage(7000));
      items[i]->m_SyncItemMessagePtr.Assign(messages[i].Peek());
      messages[i]->LSet(m_SolutionWPtr, DaValue::Weak(items[i].Peek()));
    }
    Hold(0, {1, 2});
    Hold(1, {3});
  }
  // Calling this again for the same parent replaces its children instead of adding to them. The
  // key is built from one character, so child numbers must stay between 0 and 9.
  void Hold(int parent, std::initializer_list<int> children) {
    CTTPtr<CTestChildrenController> node = MakeNewObject<CTestChildrenController>();
    node->m_ChildrenMapPtr = CreateObjectByClassKey(CUnivMap::ClassKey());
    for (int child : children)
      node->m_ChildrenMapPtr->LSet(CID(std::string("item") + char('0' + child)),
                                   DaValue(items[child]));
    items[parent]->m_SlnDoChildrenSyncPtr = node;
  }
  // The result is in item order, so position i tells the state of item i's message.
  std::vector<bool> Selected() const {
    std::vector<bool> selected;
    for (const auto& message : messages) selected.push_back(message.Peek()->IsSelected());
    return selected;
  }
  std::vector<CTTPtr<CTestItemController>> items;
  std::vector<CTTPtr<CUserMessage>> messages;
};

TEST(UserMessageSelection, APassTogglesEachMessageOnce) {
  ScopedErrorContext context;
  ItemTree tree;
  int events = 0;
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList& in, DaValueList&) {
    if (in.Last().IsKeyEqual(M_OnSelect)) ++events;
  });
  for (const auto& message : tree.messages)
    AddEventHandler(message.Peek(), M_OnSelect, observer.Peek());

  // Pass 7 starts at item 0 and goes through 1 and 2 to 3, giving one event for each of the four
  // messages.
  EXPECT_TRUE(tree.messages[0]->InvertSelectionState(7, true));
  EXPECT_EQ(tree.Selected(), (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(events, 4);
  // Reached again in the same pass, directly or through its parent: no change.
  EXPECT_FALSE(tree.messages[1]->InvertSelectionState(7, true));
  EXPECT_FALSE(tree.messages[0]->InvertSelectionState(7, true));
  EXPECT_EQ(events, 4);
  // A new pass toggles again.
  EXPECT_TRUE(tree.messages[1]->InvertSelectionState(8, true));
  EXPECT_EQ(tree.Selected(), (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(events, 6);
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessageSelection, SettingTheStateItHasChangesNothingBelow) {
  ScopedErrorContext context;
  ItemTree tree;
  // Message 3 is selected first, without children, so the next call meets a message deep in the
  // tree that already has the state and must still finish with all four selected.
  EXPECT_TRUE(tree.messages[3]->SetSelectedState(true, false));
  EXPECT_TRUE(tree.messages[0]->SetSelectedState(true, true));
  EXPECT_EQ(tree.Selected(), (std::vector<bool>{true, true, true, true}));
  // The second argument false keeps the change to message 1 alone; its child 3 stays selected.
  tree.messages[1]->SetSelectedState(false, false);
  // Already selected: the children are not reached.
  EXPECT_FALSE(tree.messages[0]->SetSelectedState(true, true));
  EXPECT_EQ(tree.Selected(), (std::vector<bool>{true, false, true, true}));
  EXPECT_FALSE(context.HasError());
}

TEST(UserMessageSelection, ThePageSelectsInsideOneGroupSelection) {
  ScopedErrorContext context;
  ItemTree tree;
  std::vector<std::string> calls;
  // Each call is noted with the state of message 3, the deepest one. The minus at the start and
  // the plus at the stop show that the whole tree changed between the two.
  CTTPtr<CCallbackProbe> selection = MakeProbe([&](DaValueList& in, DaValueList&) {
    calls.push_back(in.Last().GetKey().ToString() + (tree.messages[3]->IsSelected() ? "+" : "-"));
  });
  SetGlobalObject(C_CGroupItemSelection, DaValue(selection));
  Invoke1(tree.messages[0].Peek(), M_SetSelectedState, PR_Def, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"M_StartSelection-", "M_StopSelection+"}));
  EXPECT_EQ(InvokeGet(tree.messages[2].Peek(), M_GetSelectedState).GetInt(), 1);
  // The value 5 deselects, so the state is not taken as true for any integer other than 0.
  Invoke1(tree.messages[0].Peek(), M_SetSelectedState, PR_Def, 5);
  EXPECT_EQ(tree.Selected(), (std::vector<bool>{false, false, false, false}));
  EXPECT_FALSE(context.HasError());

  // A message of no item: its own flag changes, the failure is reported, and
  // the batch opened is closed all the same.
  calls.clear();
  // The sign in the notes still comes from the tree's message 3, which is deselected by now, so
  // the minus at the stop says nothing about the lone message.
  CTTPtr<CUserMessage> lone = NewMessage(7000);
  Invoke1(lone.Peek(), M_SetSelectedState, PR_Def, 1);
  EXPECT_TRUE(lone->IsSelected());
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessage::SetSelectedState"));
  EXPECT_EQ(calls, (std::vector<std::string>{"M_StartSelection-", "M_StopSelection-"}));
  // The probe refers to local variables of this test, so it has to leave the global slot before
  // they go out of scope.
  SetGlobalObject(C_CGroupItemSelection, DaValue());
}

TEST(UserMessageSelection, ThePageMustNameTheStateAsAnInteger) {
  CTTPtr<CUserMessage> message = NewMessage(7000);
  {
    ScopedErrorContext context;
    // A missing parameter is an error with this exact text; it is not read as a request to
    // deselect.
    InvokeGet(message.Peek(), M_SetSelectedState);
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Def parameter is not supplied"});
  }
  {
    ScopedErrorContext context;
    // The text "1" is refused and not converted, and the message stays unselected.
    Invoke1(message.Peek(), M_SetSelectedState, PR_Def, StringValue("1"));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessage::MSetSelectedState"));
  }
  EXPECT_FALSE(message->IsSelected());
}

// The message reads its item and job from copies beside its map: whatever
// changes the map, they read as the map holds them.
TEST(UserMessage, ItsItemAndJobReadAsTheMapHoldsThemThroughEveryChange) {
  ScopedErrorContext context;
  CTTPtr<CCallbackProbe> item = MakeProbe();
  CTTPtr<CCallbackProbe> other = MakeProbe();
  CTTPtr<CCallbackProbe> job = MakeProbe();
  const DaValue itemRef = DaValue::Weak(item.Peek());
  const DaValue otherRef = DaValue::Weak(other.Peek());
  const DaValue jobRef = DaValue::Weak(job.Peek());
  // This message has a different item from the one withBoth sets, so a value left over from
  // elsewhere would show after the copy.
  CTTPtr<CUserMessage> filled = NewMessage(3000);
  filled->LSet(m_SolutionWPtr, otherRef);
  filled->LSet(m_SlnDoAssocSyncWPtr, jobRef);
  // Sets both references first, so that each change below starts from filled copies and a copy
  // that is not updated gets noticed.
  auto withBoth = [&](CUserMessage& message) {
    message.LSet(m_SolutionWPtr, itemRef);
    message.LSet(m_SlnDoAssocSyncWPtr, jobRef);
  };
  struct Case {
    const char* change;
    std::function<void(CUserMessage&)> apply;
  };
  const Case cases[] = {
      {"set", withBoth},
      {"replaced",
       [&](CUserMessage& m) {
         withBoth(m);
         m.LSet(m_SolutionWPtr, otherRef);
       }},
      {"removed",
       [&](CUserMessage& m) {
         withBoth(m);
         // Setting the null value takes the entry out of the map, which must clear the message's
         // own copy too.
         m.LSet(m_SolutionWPtr, NullValue);
       }},
      {"removed by method",
       [&](CUserMessage& m) {
         withBoth(m);
         Invoke1(&m, M_RemoveKey, PR_Key, DaValue(m_SlnDoAssocSyncWPtr));
       }},
      {"removed at its position",
       [&](CUserMessage& m) {
         withBoth(m);
         for (Position at = m.GetFirstPosition(); at;) {
           // GetNextValue moves the position on, so the old one is kept for the removal. By the
           // time the entry goes, the loop already stands on the next one.
           const Position here = at;
           if (m.GetNextValue(at) == itemRef) m.RemoveAtPosition(here);
         }
       }},
      {"all removed",
       [&](CUserMessage& m) {
         withBoth(m);
         m.RemoveAllKeys();
       }},
      {"copied from another", [&](CUserMessage& m) { m.CopyFromOther(filled.Peek()); }},
      {"an unrelated key set",
       [&](CUserMessage& m) {
         withBoth(m);
         // A key that is neither item nor job must leave both copies as they are.
         m.LSet(M_Copy, DaValue(7));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    CTTPtr<CUserMessage> message = NewMessage(3000);
    c.apply(*message.Peek());
    // The expectation is read from the map after the change, so the cases need not state their
    // result. Where the map has no entry Lookup returns a null pointer, and the member must then
    // read as an empty value.
    for (const CID& key : {m_SolutionWPtr, m_SlnDoAssocSyncWPtr}) {
      const DaValue* held = message->Lookup(key);
      EXPECT_EQ(message->GetMember(key), held ? *held : DaValue());
    }
  }
  EXPECT_FALSE(context.HasError());
}

}  // namespace
