// The profile window's message collections: the views the page asks for,
// their delayed counters and redraws, the buttons of messages and the
// profile's own messages.
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/Warnings.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/threads/TimeObserver.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "messages/ErrorGroups.h"
#include "messages/MessageKeys.h"
#include "messages/OrderGenerators.h"
#include "messages/UserMessage.h"
#include "messages/UserMessageButtons.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "platform/Browser.h"
#include "ui/menus/WinMenu.h"
#include "ui/external/ExternalKeys.h"
#include "ui/profile/ProfileFailure.h"
#include "ui/profile/ProfileGroupItemSelection.h"
#include "ui/profile/ProfileHandle.h"

// Answers the page's requests about message collections and passes clicks on message buttons to
// whatever handles them. A requested word picks a row of a table, which decides how the view is
// built; the view then gets this window as handler for its item events and goes back to the
// caller. Later calls name a view or button by its ID, which is turned back into an object and
// checked for life before use, because the object may have gone since. Results reach the page
// through NotifyPage.
QV_REGISTER_METHOD(CProfileHandle, CreateUserMessageCollection)
QV_REGISTER_METHOD(CProfileHandle, UpdateAfterRemove)
QV_REGISTER_METHOD(CProfileHandle, RefreshCounters)
QV_REGISTER_METHOD(CProfileHandle, RedrawCollection)
QV_REGISTER_METHOD(CProfileHandle, RedrawSelectedCollections)
QV_REGISTER_METHOD(CProfileHandle, ShowCollection)
QV_REGISTER_METHOD(CProfileHandle, ButtonPressed)
QV_REGISTER_METHOD(CProfileHandle, GetUserMessages)
QV_REGISTER_METHOD(CProfileHandle, OnNewProfileUserMessage)

namespace {

// The collections the page may ask for, by their exact words.
struct CollectionKind {
  std::string_view word;
  int32_t flag;
  CID generator;  // the null key: the job's find results
};
// The words are compared exactly, so "New" finds nothing. A null generator marks the one kind that
// reuses a view the job already has instead of building one.
constexpr CollectionKind kCollections[] = {
    {"unchanged", kCollectionUnchanged, CID("C_CUSISOrderGenerator")},
    {"changed", kCollectionChanged, CID("C_CUSISOrderGenerator")},
    {"new", kCollectionNew, CID("C_CUSISOrderGenerator")},
    {"deleted", kCollectionDeleted, CID("C_CUSISOrderGenerator")},
    {"excluded", kCollectionExcluded, CID("C_CUSISOrderGenerator")},
    {"questionable", kCollectionQuestionable, CID("C_CAuthorityOrderGenerator")},
    {"useraction", kCollectionUserAction, CID("C_CUserActionOrderGenerator")},
    {"all", kCollectionAll, CID("C_CUSISOrderGenerator")},
    {"warning", kCollectionWarning, CID("C_CSeverityOrderGenerator")},
    {"info", kCollectionInfo, CID("C_CAutomaticallyRetryOrderGenerator")},
    {"found", kCollectionFound, NullCID},
};

// The item state a state collection admits; none for every item.
DaValue ItemStateOf(int32_t flag) {
  // "deleted" gives USIS_SyncItemDeleted, while "all" falls to the default and gets an empty
  // value, which lets every item through.
  switch (flag) {
    case kCollectionUnchanged:
      return DaValue(USIS_SyncItemUnchanged);
    case kCollectionChanged:
      return DaValue(USIS_SyncItemChanged);
    case kCollectionNew:
      return DaValue(USIS_SyncItemNew);
    case kCollectionDeleted:
      return DaValue(USIS_SyncItemDeleted);
    case kCollectionExcluded:
      return DaValue(USIS_SyncItemExcluded);
    default:
      return DaValue();
  }
}

// The generator of the kind, set up for the job; null (reported) when it
// cannot be made.
CTTPtr<CUserMessagesOrderGenerator> NewGenerator(const CollectionKind& kind, const DaValue& job) {
  CTTPtr<CUserMessagesOrderGenerator> generator(CreateObjectByClassKey(kind.generator));
  if (!generator.Peek()) {
    qv::FailInProfileWindow("MCreateUserMessageCollection");
    return generator;
  }
  if (auto* state = dynamic_cast<CUSISOrderGenerator*>(generator.Peek()))
    state->m_DaUSIS = ItemStateOf(kind.flag);
  // These settings go by the generator's type, not by the word, so a further kind using the same
  // generator type would get the same limits.
  if (auto* authority = dynamic_cast<CAuthorityOrderGenerator*>(generator.Peek()))
    authority->m_nAuthority = 256;
  if (auto* severity = dynamic_cast<CSeverityOrderGenerator*>(generator.Peek())) {
    severity->m_nMinSeverity = 3001;
    severity->m_nMaxSeverity = 10000;
  }
  generator->m_nCollectionFlag = kind.flag;
  // A job object is held weakly, so a view's generator does not keep its job alive. A value that
  // is not an object is passed on as it is.
  generator->SetJob(job.IsObject() ? DaValue::Weak(job.GetPtr()) : job);
  return generator;
}

// The job's find results start again at their first page.
void ResetToFirstPage(CUserMessagesOrderMap& view) {
  // The find view is reused between requests and may still carry marks from the page shown last.
  // They are cleared starting from the old first item, so this must happen before Reset; the new
  // first item is asked for only afterwards. A mark left behind would make the row handlers treat
  // a message as shown when it is not.
  CScrollCollectionBar* bar = view.GetScrollBar().Peek();
  if (!bar || !view.GetCollectionState()) return;
  bar->ClearVisibleStateFrom(bar->m_DaFirstVisible);
  bar->Reset();
  bar->CreateVisibleStateFrom(bar->GetFirstVisibleItem());
}

}  // namespace

// Needs PR_SyncAssoc and PR_CollectionType; the view is returned as the default value of the out
// list. Each failure returns before that value is set, so the caller gets no half-prepared view.
void CProfileHandle::MCreateUserMessageCollection(DaValueList& in, DaValueList& out) {
  static constexpr char kMethod[] = "MCreateUserMessageCollection";
  const DaValue* job = in.FindByKey(PR_SyncAssoc);
  if (!job) {
    AddGeneralError("PR_SyncAssoc parameter is not supplied");
    return;
  }
  DaValue type;
  if (!RequiredParameter(in, PR_CollectionType, "PR_CollectionType", type)) return;
  std::string word;
  if (!GetStringObjectText(type, word)) {
    qv::FailInProfileWindow(kMethod);
    return;
  }
  const CollectionKind* kind = nullptr;
  for (const CollectionKind& candidate : kCollections)
    if (candidate.word == word) kind = &candidate;
  if (!kind) {
    qv::FailInProfileWindow(kMethod);
    return;
  }
  // This may be null without being an error: a generated view is then still filled and returned,
  // but not attached to a job's messages. Only "found" cannot do without the job.
  CSlnDoAssocSync* found = JobOfProfile(job->GetPtr());
  CTTPtr<CUserMessagesOrderMap> view;
  if (kind->generator.IsNull()) {
    if (!found) {
      qv::FailInProfileWindow(kMethod);
      return;
    }
    view = CTTPtr<CUserMessagesOrderMap>(found->m_FindMessagesOrderPtr.Get());
    if (view.Peek()) ResetToFirstPage(*view.Peek());
  } else {
    view = CTTPtr<CUserMessagesOrderMap>(CreateObjectByClassKey(CUserMessagesOrderMap::ClassKey()));
    if (!view.Peek()) {
      qv::FailInProfileWindow(kMethod);
      return;
    }
    CTTPtr<CUserMessagesOrderGenerator> generator = NewGenerator(*kind, *job);
    if (!generator.Peek()) return;
    // The view is filled before this window's handlers are added below, so filling it does not
    // announce each existing message to the page through them.
    view->FillFromMap(CSPtr(generator.Peek()));
  }
  if (!view.Peek()) {
    qv::FailInProfileWindow(kMethod);
    return;
  }
  // These events lead to the row handlers, such as MOnNewItem, which keep the page's rows and
  // counters current. They are hooked up before the view is attached to the job's messages, so
  // that no change arriving through that link is missed.
  for (const CID& event :
       {M_OnNewItem, M_OnBeforeRemoveItem, M_OnRemoveItem, M_OnChangeItem, M_OnSelectItem}) {
    AddEventHandler(view.Peek(), event, this);
    if (HasPendingError()) return;
  }
  if (!kind->generator.IsNull() && found) {
    if (!found->m_UserMessagesPtr.Peek()) {
      qv::FailInProfileWindow(kMethod);
      return;
    }
    view->AttachToMap(CSPtr(found->m_UserMessagesPtr.Peek()));
  }
  out.SetDef(DaValue(CSPtr(view.Peek())));
}

void CProfileHandle::MUpdateAfterRemove(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredParameter(in, PR_Item, "PR_Item", id) || !Showing() || !id.IsKey()) return;
  // The selection may have moved to another job since the ID was noted, so the view must be alive
  // and still belong to the selected job.
  auto* view = dynamic_cast<CUserMessagesOrderMap*>(
      CThreadGlobals::Instance().IDToFunc(id.GetKey().Bytes()).Get());
  if (IsAliveObject(view) && BelongsToSelectedJob(*view))
    NotifyPage("ExtUpdateAfterRemove", {id});
}

void CProfileHandle::MRefreshCounters(DaValueList& in, DaValueList&) {
  DaValue id;
  if (!RequiredParameter(in, PR_Item, "PR_Item", id) || !Showing()) return;
  if (!id.IsKey()) {
    qv::FailInProfileWindow("MRefreshCounters");
    return;
  }
  auto* view = dynamic_cast<CUserMessagesOrderMap*>(
      CThreadGlobals::Instance().IDToFunc(id.GetKey().Bytes()).Get());
  if (!IsAliveObject(view) || !BelongsToSelectedJob(*view)) return;
  // The counts are read at this moment, not when the change happened. A view of 40 messages with 3
  // selected sends its ID, 40 and 3.
  NotifyPage("ExtCountersRefresh", {id, DaValue(static_cast<int64_t>(view->GetCount())),
                                        DaValue(static_cast<int64_t>(view->SelectedCount()))});
}

void CProfileHandle::MRedrawCollection(DaValueList& in, DaValueList&) {
  DaValue view;
  if (!RequiredDef(in, view)) return;
  NotifyPage("ExtRedrawCollection",
                 {DaValue(CID(CThreadGlobals::Instance().FuncToID(view.GetPtr())))});
}

void CProfileHandle::MRedrawSelectedCollections(DaValueList&, DaValueList&) {
  CProfileGroupItemSelection* selection = m_spGroupItemSelection.Peek();
  if (!selection) return;
  // While a group selection is active, CreateItemNotificationIfVisible collects view IDs instead
  // of sending "ExtSelectMsg" for each row; here the collected views are redrawn whole.
  for (const CID& view : selection->CollectedViews())
    if (!view.IsNull()) NotifyPage("ExtRedrawCollection", {DaValue(view)});
}

void CProfileHandle::MShowCollection(DaValueList& in, DaValueList&) {
  NotifyPage("ExtShowCollection", {in.LookupByKey(PR_Def)});
}

void CProfileHandle::MButtonPressed(DaValueList& in, DaValueList& out) {
  DaValue def;
  if (!RequiredDef(in, def)) return;
  // The page may name the button by a key or by its hexadecimal text; text, where there is any,
  // decides. An ID that ends up null is reported, whereas a button that has since gone is ignored
  // quietly.
  CID id = def.IsKey() ? def.GetKey() : NullCID;
  std::string text;
  if (GetStringObjectText(def, text)) id = HexStrToID(text, true);
  if (id.IsNull()) {
    qv::FailInProfileWindow("MButtonPressed");
    return;
  }
  auto* button =
      dynamic_cast<CUserMessageButton*>(CThreadGlobals::Instance().IDToFunc(id.Bytes()).Get());
  if (!IsAliveObject(button)) return;
  const CID command = button->m_CommandID;
  // Only kind 1 with one of these three commands is handled here. Kind 1 with another command, or
  // COMMAND_SHOW_ITEM on another kind, goes to the queue.
  if (button->m_nKind != 1 || (command != COMMAND_SET_ERROR_HANDLING &&
                               command != COMMAND_SHOW_ITEM && command != COMMAND_MESSAGES_INFO)) {
    // The button hands the press to the object that asked once the loop
    // turns: what an answer starts (a run's copies) is a pass of its own,
    // and the page need not wait in it.
    const CWPtr pressed(button);
    // Only a weak pointer waits in the queue, so a button destroyed meanwhile is skipped. Once
    // running, the strong reference keeps it alive until its handler returns.
    CMessageLoop::Instance().Queue().PostCall([pressed] {
      auto* live = LiveCast<CUserMessageButton>(pressed.Get());
      if (!live) return;
      const CSPtr held(live);
      DaValueList press{M_ButtonPressed}, answer;
      live->MButtonPressed(press, answer);
    });
    return;
  }
  if (command == COMMAND_SET_ERROR_HANDLING) {
    CFunc* message = button->GetOwnerValue().GetPtr();
    if (!IsAliveObject(message)) {
      qv::FailInProfileWindow("MButtonPressed");
      return;
    }
    ShowContextMenuForObject(this, MENU_IMPORTANT_MESSAGE, message, nullptr);
  } else if (command == COMMAND_SHOW_ITEM) {
    // The owner is held weakly and may have gone; then the page is told nothing. Otherwise it is
    // sent to the message in the "all" collection, by the same word the table above uses.
    CFunc* target = button->m_OwnerWPtr.Get();
    if (!IsAliveObject(target)) target = nullptr;
    if (target)
      NotifyPage(
          "ExtLinkToCollectionMsg",
          {NewStringObject("all"), DaValue(CID(CThreadGlobals::Instance().FuncToID(target)))});
  } else {
    // An owner that is not a message gives an empty link, and nothing is opened.
    auto* message = dynamic_cast<CUserMessage*>(button->GetOwnerValue().GetPtr());
    const std::string link = message ? GetLinkToOnlineHelpByMessage(message) : std::string();
    if (!link.empty()) qv::OpenAddress(link);
  }
}

void CProfileHandle::MGetUserMessages(DaValueList&, DaValueList&) {
  qv::FailInProfileWindow("MGetUserMessages");
}

void CProfileHandle::MOnNewProfileUserMessage(DaValueList& in, DaValueList&) {
  DaValue message;
  if (!RequiredParameter(in, PR_UserMessage, "PR_UserMessage", message)) return;
  auto* received = dynamic_cast<CUserMessage*>(message.GetPtr());
  if (!received) return;
  // Severity 1000 only refreshes the status bar and never opens a box, even with a window present.
  // Any other severity shows its box only if m_bHasWnd is set, and otherwise does nothing here.
  if (received->m_Severity == 1000) {
    UpdateStatusBar();
  } else if (m_bHasWnd) {
    received->ShowErrorBox();
  }
}
