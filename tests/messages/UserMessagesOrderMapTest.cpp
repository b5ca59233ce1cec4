// Ordered message views over a job's message list: admission, re-admission and
// removal with their events, the selection, the visible page, the collection
// state, sorting, and the registered methods the pages call.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AssociationSettings.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/messages/MessageViewSupport.h"
#include "tests/support/TraceTestSupport.h"

namespace {

// The keys are built from the method names, and a key made from the same text compares equal, as
// the sorting test relies on when it checks CID(c.criterion) against the key the view returns.
constexpr CID M_GetSelectedItemsCount("M_GetSelectedItemsCount");
constexpr CID M_GetLastVisibleMessage("M_GetLastVisibleMessage");
constexpr CID M_SetFirstVisibleMessageByIndex("M_SetFirstVisibleMessageByIndex");
constexpr CID M_GetFirstVisibleMessageIndex("M_GetFirstVisibleMessageIndex");
constexpr CID M_GetVisibleMessageIndexByID("M_GetVisibleMessageIndexByID");
constexpr CID M_GetNextVisibleMessage("M_GetNextVisibleMessage");
constexpr CID M_SetSortingCriterion("M_SetSortingCriterion");
constexpr CID M_GetSortingCriterion("M_GetSortingCriterion");
constexpr CID M_GetSortingTree("M_GetSortingTree");
constexpr CID M_GetMessageIDByIndex("M_GetMessageIDByIndex");
constexpr CID M_GetMessageIndexByID("M_GetMessageIndexByID");
constexpr CID M_GetItemBySolutionID("M_GetItemBySolutionID");
constexpr CID M_StartSelection("M_StartSelection");
constexpr CID M_InvertSelectedByRange("M_InvertSelectedByRange");
constexpr CID M_SetCollectionState("M_SetCollectionState");
constexpr CID M_GetCollectionState("M_GetCollectionState");

// Gives the ID under which the thread's globals know the object. The view's ID methods answer with
// and accept the same IDs, so expectations can be computed from the object itself.
CID IdOf(CFunc* object) { return CID(CThreadGlobals::Instance().FuncToID(object)); }

// Puts an ID into string form. The ID methods take this form as well as a plain key:
// M_GetMessageIndexByID is called both ways in MessagesAreFoundByIndexAndByObjectID.
DaValue IdText(const CID& id) { return DaValue(CSPtr(IDToStdString(id))); }

// Each test gets a job with settings and one tree, a page size of 3 and an empty source list.
// Views are made by the tests themselves, because the generator and the moment of attaching are
// what many of them vary.
class MessageViews : public ::testing::Test {
 protected:
  void SetUp() override {
    job = MakeNewObject<CFakeJob>();
    job->m_AssocID = CID("the job");
    // The collection state is kept in these settings, and TheCollectionStateIsABitOfTheJobsOption
    // casts them to CAssociationSettings, so the object has to be of that class.
    job->m_Settings = CreateObjectByClassKey(CAssociationSettings::ClassKey());
    job->m_SuperTreesPtr = CreateObjectByClassKey(CUnivOrderedMap::ClassKey());
    tree = MakeNewObject<CFakeItem>();
    // The tree is the key of the entry and 1 only its value. Being the only entry, it is the one
    // GetDefaultSortingTree has to return.
    job->m_SuperTreesPtr->LSet(DaValue(tree), 1);
    appSettings = MakeNewObject<CAppSettings>();
    // With a page of 3, a page starting at index 4 covers m4 to m6. The expected pages in the
    // tests below are counted from this number.
    appSettings->ItemsPerPage->SetIntValue(3);
    // The guard is given a bare pointer, so appSettings must hold the object for as long as the
    // guard is installed. TearDown removes the guard while that reference still exists.
    installedSettings = std::make_unique<qv::test::ScopedAppSettings>(appSettings.Peek());
    source = MakeNewObject<CUserMessages>();
  }
  void TearDown() override { installedSettings.reset(); }

  // The flag names the collection and so the bit of the job's option that the view reads and
  // writes. With 0 there is no such bit, and SetCollectionState answers false.
  CTTPtr<CUserMessagesOrderGenerator> Generator(int32_t flag) {
    CTTPtr<CUserMessagesOrderGenerator> generator = MakeNewObject<CUSISOrderGenerator>();
    generator->m_nCollectionFlag = flag;
    generator->SetJob(DaValue(job));
    return generator;
  }
  // The generator is set before the source is attached, so messages already in the source are
  // judged by it on attaching. A null generator is allowed and admits all messages.
  CTTPtr<CUserMessagesOrderMap> NewView(const CSPtr& generator) {
    CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
    view->FillFromMap(generator);
    view->AttachToMap(source);
    return view;
  }
  // A message of a new item, added to the job's list.
  CTTPtr<CUserMessage> Add(const char* text) {
    // The message links to its item weakly, so this list is what keeps the item alive until the
    // test ends. The newest item is at the back, which InvertingAFolderInvertsItsItemsOncePerPass
    // uses.
    items.push_back(MakeNewObject<CFakeItem>());
    CTTPtr<CUserMessage> message = NewItemMessage(job.Peek(), items.back().Peek(), text);
    // With true the list keeps the message alive itself: tests that drop the pointer returned here
    // still find their messages in the view. With false the caller holds the only reference.
    source->AddUserMessage(message, true);
    return message;
  }
  // Messages "m0" to "m<n-1>".
  std::vector<CTTPtr<CUserMessage>> AddMany(int count) {
    std::vector<CTTPtr<CUserMessage>> added;
    for (int n = 0; n < count; ++n) added.push_back(Add(("m" + std::to_string(n)).c_str()));
    return added;
  }
  // The cast holds for messages made by Add or on an item from this fixture, which are CFakeItem
  // objects. A job message such as "quiet" has no such item and must not be passed.
  CFakeItem* ItemOf(const CTTPtr<CUserMessage>& message) {
    return static_cast<CFakeItem*>(MessageItem(message.Peek()));
  }
  static std::vector<std::string> Texts(CUserMessagesOrderMap* view) {
    std::vector<std::string> texts;
    // GetNextValue returns the value at the position and moves the position on. It turns false
    // after the last one, so an empty view yields an empty list. The order is the view's current
    // one, sorted or not.
    for (Position position = view->GetFirstPosition(); position;)
      texts.push_back(MessageText(view->GetNextValue(position)));
    return texts;
  }
  // Reads the visible page from the marks of the scroll bar instead of from its first index, so a
  // message left marked by mistake, or a missing mark, shows up in the comparison.
  static std::vector<std::string> Marked(CUserMessagesOrderMap* view) {
    std::vector<std::string> texts;
    for (Position position = view->GetFirstPosition(); position;) {
      const DaValue message = view->GetNextValue(position);
      if (view->GetScrollBar().Peek()->IsMarked(message)) texts.push_back(MessageText(message));
    }
    return texts;
  }

  // Members are destroyed in reverse order: the items and the source go first, then the settings,
  // the tree and the job, and the fake queries and the trace last. A new member that others depend
  // on during destruction belongs above them.
  qv::test::ScopedTraceMessages trace;
  FakeItemQueries queries;
  CTTPtr<CFakeJob> job;
  CTTPtr<CFakeItem> tree;
  CTTPtr<CAppSettings> appSettings;
  std::unique_ptr<qv::test::ScopedAppSettings> installedSettings;
  CTTPtr<CUserMessages> source;
  std::vector<CTTPtr<CFakeItem>> items;
};

// Fires the change event on the message itself, not on a view, so the notice has to travel through
// the source list. Tests that write a field such as m_Severity directly call this afterwards to
// have the message judged again.
void Changed(const CTTPtr<CUserMessage>& message) {
  Invoke1(message.Peek(), M_ForceFireEvent, PR_Method, M_OnChange);
}

TEST_F(MessageViews, TheGeneratorDecidesOnEveryNewAndChangedMessage) {
  ScopedErrorContext context;
  CTTPtr<CSeverityOrderGenerator> important = MakeNewObject<CSeverityOrderGenerator>();
  // Against this limit 2000 is refused, so "quiet" stays out at first. Raising it to 6000 brings
  // it in, and lowering "kept" to 1000 drives it out.
  important->m_nMinSeverity = 3001;
  important->SetJob(DaValue(job));
  CTTPtr<CUserMessagesOrderMap> view = NewView(important);
  ItemEventJournal journal(view.Peek());
  CTTPtr<CUserMessage> kept = Add("kept");
  CTTPtr<CUserMessage> quiet = NewJobMessage(job.Peek(), "quiet", 2000);
  source->AddUserMessage(quiet, true);
  CTTPtr<CUserMessage> last = Add("last");
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"kept", "last"}));

  quiet->m_Severity = 6000;  // now admitted: it comes in as new, at the end
  Changed(quiet);
  Changed(kept);  // still admitted: it stays where it is
  kept->m_Severity = 1000;
  Changed(kept);  // refused now: it leaves
  // Storing a null value under the message removes its entry from the source, and the view follows
  // with the same pair of removal events as for a refused message.
  source->LSet(DaValue(last), DaValue());
  EXPECT_EQ(Texts(view.Peek()), std::vector<std::string>{"quiet"});
  // "quiet" appears as a new item, not as a changed one, since the view did not hold it before.
  // The first change of "kept" is a change, the second a removal.
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"M_OnNewItem kept", "M_OnNewItem last", "M_OnNewItem quiet",
                                      "M_OnChangeItem kept", "M_OnBeforeRemoveItem kept",
                                      "M_OnRemoveItem kept", "M_OnBeforeRemoveItem last",
                                      "M_OnRemoveItem last"}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, TheViewHoldsItsMessagesWeaklyAndFollowsTheirDestruction) {
  ScopedErrorContext context;
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  items.push_back(MakeNewObject<CFakeItem>());
  CTTPtr<CUserMessage> passing = NewItemMessage(job.Peek(), items.back().Peek(), "passing");
  // False leaves the local pointer as the only strong reference, so releasing it below destroys
  // the message while both the source and the view still list it.
  source->AddUserMessage(passing, false);
  CTTPtr<CUserMessage> staying = Add("staying");
  ASSERT_EQ(Texts(view.Peek()).size(), 2u);
  passing.Release();
  EXPECT_EQ(Texts(view.Peek()), std::vector<std::string>{"staying"});
  // Destroying the source empties the view.
  source.Release();
  EXPECT_EQ(view->GetCount(), 0);
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, FillingAttachingAndDetaching) {
  ScopedErrorContext context;
  AddMany(3);
  CTTPtr<CUserMessagesOrderMap> view = MakeNewObject<CUserMessagesOrderMap>();
  view->FillFromMap(Generator(kCollectionAll));
  EXPECT_EQ(view->GetCount(), 0);  // nothing attached yet
  view->AttachToMap(source);
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m0", "m1", "m2"}));
  CTTPtr<CSeverityOrderGenerator> nothing = MakeNewObject<CSeverityOrderGenerator>();
  // The limit is above the severity of the messages, so refilling with this generator empties an
  // attached view at once. No new call to AttachToMap is needed after FillFromMap.
  nothing->m_nMinSeverity = 9999;
  nothing->SetJob(DaValue(job));
  view->FillFromMap(nothing);
  EXPECT_EQ(view->GetCount(), 0);
  view->FillFromMap(CSPtr());
  EXPECT_EQ(view->GetCount(), 3);

  ItemEventJournal journal(view.Peek());
  view->DetachFromMap();
  // Detaching empties the view with one event that carries no message, shown as "-", instead of
  // one pair of events for each of the three messages.
  EXPECT_EQ(journal.events, std::vector<std::string>{"M_OnRemoveItem -"});
  view->DetachFromMap();  // an empty view tells nothing
  EXPECT_EQ(journal.events.size(), 1u);
  Add("unseen");
  EXPECT_EQ(view->GetCount(), 0);
  // This check has to come before the null attach below, which is expected to leave an error in
  // the same context.
  EXPECT_FALSE(context.HasError());

  view->AttachToMap(CSPtr());
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderMap::AttachToMap"));
}

TEST_F(MessageViews, AnEventWithoutItsMessageIsReported) {
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  for (const CID& event : {M_OnNewItem, M_OnRemoveItem, M_OnChangeItem, M_OnSelectItem}) {
    // A new context for each event keeps the errors apart, so the comparison proves that one call
    // leaves exactly one error.
    ScopedErrorContext context;
    InvokeGet(view.Peek(), event);
    EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Item parameter is not supplied"});
  }
}

TEST_F(MessageViews, AWithdrawnMessageLeavesEveryViewAndItsChangeDoesNotBringItBack) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(3);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  ItemEventJournal journal(view.Peek());
  source->Withdraw(m[1].Peek());
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m0", "m2"}));
  // A single withdrawal removes just that message and names it in both events. Withdrawing several
  // through WithdrawIf works differently, as the next test shows.
  EXPECT_EQ(journal.events, (std::vector<std::string>{"M_OnBeforeRemoveItem m1", "M_OnRemoveItem m1"}));
  // Whoever still holds it may change it: the list no longer follows it.
  Changed(m[1]);
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m0", "m2"}));
  source->Withdraw(m[1].Peek());  // not there any more: nothing happens
  EXPECT_EQ(journal.events.size(), 2u);
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, ManyWithdrawnAtOnceEmptyTheViewsOnceAndTheRestComeBackInOrderUnmarked) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(5);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  // Opening the collection marks the first page, m0 to m2. Without it the later check for missing
  // marks would pass for the wrong reason.
  ASSERT_TRUE(view->SetCollectionState(true));
  ASSERT_EQ(Marked(view.Peek()), (std::vector<std::string>{"m0", "m1", "m2"}));
  ItemEventJournal journal(view.Peek());
  source->WithdrawIf([&](CUserMessage& message) { return &message == m[0].Peek() || &message == m[3].Peek(); });
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m1", "m2", "m4"}));
  // The view is emptied with one event and the three survivors are added again as new. A listener
  // must therefore not take M_OnNewItem as proof that a message was never in the view, and
  // selection by page starts afresh.
  EXPECT_EQ(journal.events,
            (std::vector<std::string>{"M_OnRemoveItem -", "M_OnNewItem m1", "M_OnNewItem m2", "M_OnNewItem m4"}));
  // The page that showed them is gone with them.
  EXPECT_TRUE(Marked(view.Peek()).empty());
  Changed(m[0]);
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m1", "m2", "m4"}));
  source->WithdrawAll();
  EXPECT_EQ(view->GetCount(), 0);
  EXPECT_EQ(source->GetCount(), 0);
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, SelectingAllNoneAndInvertingKeepTheSelectedSet) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> messages = AddMany(4);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  messages[1]->SetSelectedState(true, false);
  EXPECT_EQ(InvokeGet(view.Peek(), M_GetSelectedItemsCount).GetInt(), 1);
  view->SelectAllItems();
  EXPECT_EQ(view->SelectedCount(), 4u);
  view->InvertSelection();
  EXPECT_EQ(view->SelectedCount(), 0u);
  messages[2]->SetSelectedState(true, false);
  // With only m2 selected out of four, the first inversion selects the other three and the second
  // brings back m2 alone. This shows that the count follows the flags in both directions.
  view->InvertSelection();
  view->InvertSelection();
  EXPECT_EQ(view->SelectedCount(), 1u);
  EXPECT_TRUE(messages[2]->IsSelected());
  view->SelectAllItems();
  view->DeselectAllItems();
  EXPECT_EQ(view->SelectedCount(), 0u);
  for (const auto& message : messages) EXPECT_FALSE(message.Peek()->IsSelected());
  // A message that joins selected joins the set.
  CTTPtr<CUserMessage> late = MakeNewObject<CUserMessage>();
  // The message is selected before any view knows it, so no selection event can have told the
  // view. The set has to be filled from the message's state when it is admitted.
  late->SetSelectedState(true, false);
  late->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job.Peek()));
  late->LSet(m_SolutionWPtr, DaValue::Weak(items[0].Peek()));
  source->AddUserMessage(late, true);
  EXPECT_EQ(view->SelectedCount(), 1u);
  view->RemoveAll();
  EXPECT_EQ(InvokeGet(view.Peek(), M_GetSelectedItemsCount).GetInt(), 0);
  EXPECT_FALSE(context.HasError());
}

// The winner of the items is compared, not that of the messages. With nothing selected the status
// is null.
TEST_F(MessageViews, TheSelectedStatusIsTheWinnerAllSelectedItemsShare) {
  const CID a("WIN_COPY_LEFT"), b("WIN_COPY_RIGHT");
  const struct {
    std::vector<DaValue> winners;
    CID status;
  } cases[] = {
      {{}, NullCID},
      {{DaValue(), DaValue(a), DaValue(a)}, a},
      {{DaValue(a), DaValue()}, NullCID},
      {{DaValue(a), DaValue(b)}, NullCID},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
    for (const DaValue& winner : c.winners) {
      CTTPtr<CUserMessage> message = Add("m");
      ItemOf(message)->m_DaWinner = winner;
      message->SetSelectedState(true, false);
    }
    EXPECT_EQ(view->GetSelectedStatus(), c.status);
    EXPECT_FALSE(context.HasError());
    // The source is shared by all rows while the view is new in each one. Without emptying it, the
    // messages of one row would enter the next view and change its status.
    source->RemoveAll();
    view->RemoveAll();
  }
}

TEST_F(MessageViews, TheUsersChoiceGoesToTheItemOfEverySelectedMessage) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> messages = AddMany(3);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  messages[0]->SetSelectedState(true, false);
  messages[2]->SetSelectedState(true, false);
  const CID choice("WIN_COPY_LEFT");
  Invoke1(view.Peek(), M_AlternativeSelected, PR_Def, DaValue(choice));
  EXPECT_EQ(ItemOf(messages[0])->choices, std::vector<CID>{choice});
  EXPECT_TRUE(ItemOf(messages[1])->choices.empty());
  EXPECT_EQ(ItemOf(messages[2])->choices, std::vector<CID>{choice});
  EXPECT_FALSE(context.HasError());
  // The number 5 is not an ID, so the method reports an error under its own name. The check for no
  // errors stands before this call for that reason.
  Invoke1(view.Peek(), M_AlternativeSelected, PR_Def, 5);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderMap::MAlternativeSelected"));
}

TEST_F(MessageViews, TheVisiblePageMovesByIndexAndKeepsItsSize) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(8);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  CScrollCollectionBar* bar = view->GetScrollBar().Peek();
  // The job's option counts this collection as open from the start, but that alone marks nothing.
  // The page comes into being when SetCollectionState runs.
  EXPECT_TRUE(Marked(view.Peek()).empty());
  ASSERT_TRUE(view->SetCollectionState(true));
  EXPECT_EQ(Marked(view.Peek()), (std::vector<std::string>{"m0", "m1", "m2"}));
  EXPECT_EQ(MessageText(InvokeGet(view.Peek(), M_GetLastVisibleMessage)), "m2");
  EXPECT_EQ(view->GetVisibleIndexOfItem(DaValue(m[1])), 1);
  EXPECT_EQ(view->GetVisibleIndexOfItem(DaValue(m[3])), -1);
  // m1 and m2 are marked, so the walk from m1 passes them and stops at m3, the first message
  // without a mark. M_GetNextVisibleMessage goes the other way and answers null after m2, the end
  // of the page.
  EXPECT_EQ(MessageText(view->GetFirstHiddenItemFrom(DaValue(m[1]))), "m3");
  EXPECT_EQ(MessageText(InvokeGet1(view.Peek(), M_GetNextVisibleMessage, DaValue(m[1]))), "m2");
  EXPECT_FALSE(InvokeGet1(view.Peek(), M_GetNextVisibleMessage, DaValue(m[2])).IsNotNull());

  // The eight messages have indexes 0 to 7, so a page from 7 holds m7 alone. Index 8, one past the
  // end, still gives m7, while 9 gives nothing. The stored index stays as requested in both cases,
  // and moving to 0 afterwards restores a full page.
  const struct {
    int64_t index;
    const char* first;
    std::vector<std::string> page;
  } moves[] = {
      {4, "m4", {"m4", "m5", "m6"}},
      {4, "m4", {"m4", "m5", "m6"}},
      {1, "m1", {"m1", "m2", "m3"}},
      {7, "m7", {"m7"}},
      {8, "m7", {"m7"}},
      {9, "<none>", {}},
      {0, "m0", {"m0", "m1", "m2"}},
  };
  for (const auto& move : moves) {
    const DaValue first = InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, move.index);
    EXPECT_EQ(MessageText(first), move.first) << move.index;
    EXPECT_EQ(Marked(view.Peek()), move.page) << move.index;
    EXPECT_EQ(InvokeGet(view.Peek(), M_GetFirstVisibleMessageIndex).GetInt(), move.index);
  }
  InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, 5);
  // The answer counts from the start of the view, not of the page: with the page at 5, m6 gives 6
  // and not 1. A message outside the page and a null ID both give -1 without an error.
  EXPECT_EQ(
      InvokeGet1(view.Peek(), M_GetVisibleMessageIndexByID, IdText(IdOf(m[6].Peek()))).GetInt(), 6);
  EXPECT_EQ(
      InvokeGet1(view.Peek(), M_GetVisibleMessageIndexByID, IdText(IdOf(m[1].Peek()))).GetInt(),
      -1);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetVisibleMessageIndexByID, IdText(NullCID)).GetInt(), -1);

  // The profile window moves the page before its first message goes.
  bar->MoveFirstVisibleToNext(true);
  // The page was m5 to m7 and no message follows it. Starting from m4 leaves m4, m6 and m7 once m5
  // goes, which is again a page of three.
  EXPECT_EQ(MessageText(bar->GetFirstVisibleItem()), "m4");
  EXPECT_EQ(bar->m_nFirstVisibleIndex, 4u);
  InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, 0);
  bar->MoveFirstVisibleToNext(false);
  EXPECT_EQ(MessageText(bar->GetFirstVisibleItem()), "m0");
  bar->MoveFirstVisibleToNext(true);
  EXPECT_EQ(MessageText(bar->m_DaFirstVisible), "m1");
  // The first message is now m1 but the index stays 0, because m1 will stand at 0 once m0 has
  // gone. Until then m0 keeps its mark and m3 gains one, so four are marked and three remain after
  // the removal.
  EXPECT_EQ(bar->m_nFirstVisibleIndex, 0u);
  EXPECT_EQ(Marked(view.Peek()), (std::vector<std::string>{"m0", "m1", "m2", "m3"}));
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, AnEmptyOrClosedPageHasNoVisibleMessages) {
  ScopedErrorContext context;
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionNew));
  CScrollCollectionBar* bar = view->GetScrollBar().Peek();
  // An index beyond an empty view is put back to 0 by GetFirstVisibleItem, so this getter changes
  // the bar's state.
  bar->m_nFirstVisibleIndex = 5;
  EXPECT_FALSE(bar->GetFirstVisibleItem().IsNotNull());
  EXPECT_EQ(bar->m_nFirstVisibleIndex, 0u);
  AddMany(2);
  EXPECT_FALSE(view->GetCollectionState());
  // The call is made with explicit parameter lists to tell an absent result from a null one:
  // PR_Def must not be in the output at all.
  DaValueList in{M_GetLastVisibleMessage}, out;
  Invoke(view.Peek(), in, out);
  EXPECT_EQ(out.FindByKey(PR_Def), nullptr);  // the first message carries no mark
  // A page size of zero or below marks nothing, even when there is a first message to start from.
  for (const int32_t pageSize : {0, -1}) {
    appSettings->ItemsPerPage->SetIntValue(pageSize);
    bar->CreateVisibleStateFrom(view->FirstItem());
    EXPECT_TRUE(Marked(view.Peek()).empty()) << pageSize;
  }
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, TheCollectionStateIsABitOfTheJobsOption) {
  ScopedErrorContext context;
  AddMany(4);
  CIntOptionNode* option =
      static_cast<CAssociationSettings*>(job->m_Settings.Get())->collection_state.Peek();
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->IntValue(), 896);
  CTTPtr<CUserMessagesOrderMap> all = NewView(Generator(kCollectionAll));
  CTTPtr<CUserMessagesOrderMap> fresh = NewView(Generator(kCollectionNew));
  EXPECT_EQ(InvokeGet(all.Peek(), M_GetCollectionState).GetInt(), 1);
  EXPECT_EQ(InvokeGet(fresh.Peek(), M_GetCollectionState).GetInt(), 0);
  EXPECT_EQ(InvokeGet1(fresh.Peek(), M_SetCollectionState, 1).GetInt(), 1);
  // Opening this collection adds 4 to 896, and closing it takes the 4 away again. The other bits
  // stay as they were, so one collection does not open or close another.
  EXPECT_EQ(option->IntValue(), 900);
  EXPECT_EQ(Marked(fresh.Peek()), (std::vector<std::string>{"m0", "m1", "m2"}));
  InvokeGet1(fresh.Peek(), M_SetCollectionState, 0);
  EXPECT_EQ(option->IntValue(), 896);
  EXPECT_TRUE(Marked(fresh.Peek()).empty());
  CTTPtr<CUserMessagesOrderMap> unflagged = NewView(Generator(0));
  EXPECT_FALSE(unflagged->SetCollectionState(true));
  // A view without a generator has no flag to look up and counts as closed.
  EXPECT_FALSE(NewView(CSPtr())->GetCollectionState());
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, SortingByEachCriterionAndBackToInsertionOrder) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(3);
  const char* names[] = {"b", "c", "a"};
  const uint64_t sizes[] = {30, 10, 20};
  for (int n = 0; n < 3; ++n) {
    queries.names[ItemOf(m[n])] = names[n];
    // The facts are stored under the pair of item and tree, so sorting by time or size finds them
    // only with this tree's ID. The time is 100 minus the size, 70, 90 and 80, which makes the
    // time order the reverse of the size order.
    queries.characteristics[{ItemOf(m[n]), tree.Peek()}] =
        qv::ItemCharacteristicsFacts{false, false, 100 - sizes[n], sizes[n]};
    ItemOf(m[n])->m_DaWinner = DaValue(CID::FromWords(0, sizes[n]));
  }
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  const CID treeId = view->GetDefaultSortingTree();
  EXPECT_EQ(treeId, IdOf(tree.Peek()));
  const struct {
    const char* criterion;
    std::vector<std::string> order;
  } cases[] = {
      {"CAscendingSortItemByWinner", {"m0", "m2", "m1"}},
      {"CDescendingSortItemByWinner", {"m1", "m2", "m0"}},
      {"CAscendingSortItemByName", {"m2", "m0", "m1"}},
      {"CDescendingSortItemByName", {"m1", "m0", "m2"}},
      {"CAscendingSortItemByTime", {"m0", "m2", "m1"}},
      {"CDescendingSortItemByTime", {"m1", "m2", "m0"}},
      {"CAscendingSortItemBySize", {"m1", "m2", "m0"}},
      {"CDescendingSortItemBySize", {"m0", "m2", "m1"}},
  };
  for (const auto& c : cases) {
    Invoke2(view.Peek(), M_SetSortingCriterion, PR_Def, qv::test::StringValue(c.criterion),
            PR_Value, IdText(treeId));
    EXPECT_EQ(Texts(view.Peek()), c.order) << c.criterion;
    EXPECT_EQ(InvokeGet(view.Peek(), M_GetSortingCriterion).GetKey(), CID(c.criterion));
    EXPECT_EQ(InvokeGet(view.Peek(), M_GetSortingTree).GetKey(), treeId);
  }
  // A new message takes its place in the order; the same criterion again
  // keeps the sort object.
  CTTPtr<CUserMessage> big = Add("big");
  queries.characteristics[{ItemOf(big), tree.Peek()}] =
      qv::ItemCharacteristicsFacts{false, false, 0, 99};
  // "big" was added before its facts existed, so it was placed without them. Taking it out and
  // adding it again lets the view place it by its size of 99, ahead of 30, 20 and 10.
  source->LSet(DaValue(big), DaValue());
  source->AddUserMessage(big, true);
  const CSortItem* sort = view->SortCriterion();
  EXPECT_TRUE(view->CreateSortingCriterionByID(CID("CDescendingSortItemBySize"), treeId));
  EXPECT_EQ(view->SortCriterion(), sort);
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"big", "m0", "m2", "m1"}));
  EXPECT_EQ(MessageText(InvokeGet(view.Peek(), M_GetFirstItem)), "big");
  EXPECT_EQ(MessageText(InvokeGet(view.Peek(), M_GetLastItem)), "m1");
  EXPECT_EQ(MessageText(InvokeGet1(view.Peek(), M_GetNextItem, DaValue(m[0]))), "m2");

  // A null criterion drops the sort object and brings back insertion order. "big" comes last
  // because it was the last to be added.
  Invoke2(view.Peek(), M_SetSortingCriterion, PR_Def, DaValue(NullCID), PR_Value, IdText(treeId));
  EXPECT_EQ(view->SortCriterion(), nullptr);
  EXPECT_EQ(Texts(view.Peek()), (std::vector<std::string>{"m0", "m1", "m2", "big"}));
  EXPECT_EQ(InvokeGet(view.Peek(), M_GetSortingCriterion).GetKey(), NullCID);
  EXPECT_FALSE(view->CreateSortingCriterionByID(CID("CSortItemByColour"), treeId));
  EXPECT_FALSE(context.HasError());
}

TEST_F(MessageViews, OnlyItemCollectionsAreSortedAndCleaningDropsTheOrder) {
  ScopedErrorContext context;
  AddMany(2);
  // Warnings cannot be sorted, and neither can a view without a generator. Both refuse with false
  // and report no error, so callers have to look at the result.
  CTTPtr<CUserMessagesOrderMap> warnings = NewView(Generator(kCollectionWarning));
  EXPECT_FALSE(warnings->CreateSortingCriterionByID(CID("CAscendingSortItemByName"), NullCID));
  EXPECT_FALSE(
      NewView(CSPtr())->CreateSortingCriterionByID(CID("CAscendingSortItemByName"), NullCID));
  CTTPtr<CUserMessagesOrderMap> found = NewView(Generator(kCollectionFound));
  EXPECT_TRUE(found->CreateSortingCriterionByID(CID("CDescendingSortItemByName"), NullCID));
  found->SetCollectionState(true);
  InvokeGet1(found.Peek(), M_SetFirstVisibleMessageByIndex, 1);
  // The clean event drops the sorting and sends the page back to index 0, but the messages stay:
  // the count is still 2.
  Invoke1(source.Peek(), M_ForceFireEvent, PR_Method, M_OnClean);
  EXPECT_EQ(found->SortCriterion(), nullptr);
  EXPECT_EQ(found->GetScrollBar().Peek()->m_nFirstVisibleIndex, 0u);
  EXPECT_EQ(found->GetCount(), 2);
  EXPECT_FALSE(context.HasError());
  // Unbound to a job, a view cannot say which tree to sort by.
  CTTPtr<CUserMessagesOrderGenerator> unbound = Generator(kCollectionAll);
  // A number is not a job object, so this undoes the binding made by Generator.
  unbound->SetJob(1);
  EXPECT_EQ(NewView(unbound)->GetDefaultSortingTree(), NullCID);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderMap::GetDefaultSortingTree"));
}

TEST_F(MessageViews, MessagesAreFoundByIndexAndByObjectID) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(3);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIDByIndex, 1).GetKey(), IdOf(m[1].Peek()));
  // With three messages, index 3 is just past the end. It and -1 give a null ID without an error.
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIDByIndex, 3).GetKey(), NullCID);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIDByIndex, -1).GetKey(), NullCID);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIndexByID, IdText(IdOf(m[2].Peek()))).GetInt(), 2);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIndexByID, DaValue(IdOf(job.Peek()))).GetInt(), -1);
  // This lookup takes the ID of the item and returns the message that belongs to it, not the item.
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetItemBySolutionID, IdText(IdOf(ItemOf(m[1])))).GetPtr(),
            m[1].Peek());
  view->CreateSortingCriterionByID(CID("CAscendingSortItemByWinner"), NullCID);
  // No winners are set here, and the sort puts m2, the last one added, first. Index and ID lookups
  // must both follow the sorted order, not the order of insertion.
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIndexByID, IdText(IdOf(m[2].Peek()))).GetInt(), 0);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_GetMessageIDByIndex, 0).GetKey(), IdOf(m[2].Peek()));
  EXPECT_FALSE(context.HasError());
  InvokeGet1(view.Peek(), M_GetMessageIndexByID, IdText(NullCID));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderMap::MGetMessageIndexByID"));
}

TEST_F(MessageViews, ARangeFromTheAnchorIsInvertedOncePerPass) {
  ScopedErrorContext context;
  std::vector<CTTPtr<CUserMessage>> m = AddMany(6);
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  view->SetCollectionState(true);
  InvokeGet1(view.Peek(), M_SetFirstVisibleMessageByIndex, 1);  // m1 to m3 visible
  // Writes the selection as one digit per message, m0 on the left, so "011100" means m1 to m3 are
  // selected.
  const auto selected = [&] {
    std::string flags;
    for (const auto& message : m) flags += message.Peek()->IsSelected() ? '1' : '0';
    return flags;
  };
  // Without an anchor the call answers -1 and changes nothing, so M_StartSelection has to come
  // first.
  EXPECT_EQ(InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(m[2].Peek()))).GetInt(),
            -1);
  EXPECT_EQ(selected(), "000000");
  EXPECT_EQ(InvokeGet1(view.Peek(), M_StartSelection, IdText(IdOf(m[1].Peek()))).GetInt(), 1);
  EXPECT_EQ(InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(m[3].Peek()))).GetInt(),
            3);
  EXPECT_EQ(selected(), "011100");
  // The anchor stays at m1 between calls, and each call is a new pass from there. This one turns
  // m1 and m2 off again and leaves m3; the next turns only m1 back on.
  InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(m[2].Peek())));
  EXPECT_EQ(selected(), "000100");
  InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(m[1].Peek())));
  EXPECT_EQ(selected(), "010100");
  // An anchor outside the page: the walk goes from the end to the anchor.
  InvokeGet1(view.Peek(), M_StartSelection, IdText(IdOf(m[5].Peek())));
  InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(m[3].Peek())));
  // The pass covers m3 to m5: m3 goes off, m4 and m5 go on, and m1 is not touched. Messages beyond
  // the visible page are inverted too.
  EXPECT_EQ(selected(), "010011");
  EXPECT_FALSE(context.HasError());
  InvokeGet1(view.Peek(), M_StartSelection, IdText(NullCID));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CUserMessagesOrderMap::MStartSelection"));
}

TEST_F(MessageViews, InvertingAFolderInvertsItsItemsOncePerPass) {
  ScopedErrorContext context;
  CTTPtr<CUserMessage> folder = Add("folder");
  CTTPtr<CUserMessage> child = Add("child");
  // The last item added is the child's, so this line must stay ahead of any further call to Add.
  AddChild(ItemOf(folder), items.back());
  CTTPtr<CUserMessagesOrderMap> view = NewView(Generator(kCollectionAll));
  view->SetCollectionState(true);
  InvokeGet1(view.Peek(), M_StartSelection, IdText(IdOf(folder.Peek())));
  InvokeGet1(view.Peek(), M_InvertSelectedByRange, IdText(IdOf(child.Peek())));
  // The pass meets the child twice, through its folder and itself: it turns once.
  EXPECT_TRUE(folder->IsSelected());
  EXPECT_TRUE(child->IsSelected());
  EXPECT_EQ(view->SelectedCount(), 2u);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
