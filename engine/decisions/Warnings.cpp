/*
 * Carries an item's decided winner into the message list, the action plan and the copies' records.
 * CheckUpWarnings picks a kind of warning from the winner's authority and the item's state,
 * HandleWarning applies the job's mode for that kind, and the ask mode leads to a question that
 * ClearImportantMessage withdraws. The functions work on the item's shared fields, so the winner
 * and its authority must be set before the plan and the entry are refreshed.
 * CopyWinningSyncItemCharacteristics stands apart from that path and moves a copy's record to its
 * new position on the sync graph.
 */
#include "engine/decisions/Warnings.h"

#include <string>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/ActionFactory.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemComparison.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/solution/ItemJob.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "settings/localisation/LocText.h"
#include "settings/model/JobOptionTable.h"

namespace qv {
namespace {

constexpr const char* kCopyWinning = "CSlnDoItemSync::CopyWinningSyncItemCharacteristics";
constexpr CID kItemActionsMember("m_spSlnItemActions");
constexpr CID kQuestionable("warning_Questionable");
constexpr CID kDeleted("warning_Deleted");
constexpr CID kDestDataNewer("warning_DestDataNewer");

// The job's root item has no entry: it stands for the folders themselves,
// which the window shows above the messages, and has no name of its own.
bool IsShown(DecidedItem& item) {
  // With m_bNoItemError at 0 the item shows even without a winner or with WIN_HIDE; otherwise it
  // needs a winner other than WIN_HIDE. The state must be 767 or more either way, so an item at
  // 766 has no entry.
  return !item.IsRootItem() && item.Copies() && item.Node().CurrentState() >= 767 &&
         (item.m_bNoItemError == 0 ||
          (item.m_DaWinner.IsNotNull() && !IsFixedWinner(item.m_DaWinner, WIN_HIDE)));
}

CID ShownState(DecidedItem& item) {
  return item.m_WinnerAuthority == authority::kExcluded ? USIS_SyncItemExcluded
                                                        : item.m_DaRecentModificationUSIS.GetKey();
}

void FireChange(CFunc* message) { Invoke1(message, M_ForceFireEvent, PR_Method, M_OnChange); }

// The item's parent hears of the change as of a change of state.
void TellParent(DecidedItem& item) {
  CSlnBase& node = item.Node();
  if (CSlnBase* parent = node.Parent()) {
    const CSPtr hold(parent);
    // No state has changed, so the current state is passed as the previous one. The hold keeps the
    // parent alive during the call.
    parent->OnChildPostStateChange(CSPtr(&node), node.CurrentState());
  }
}

void AddWarningInformation(IItemJob& job, DecidedItem& item, const CID& textKey,
                           const CID& warningKey) {
  job.AddInformationMessage(GetLocText3(textKey, LocalizedText(CID("warning_handling")),
                                        LocalizedText(warningKey), ItemFullPath(item)));
}

}  // namespace

void CheckAndUpdateSyncItemMessage(DecidedItem& item) {
  const bool shown = IsShown(item);
  CUserMessage* entry = LiveCast<CUserMessage>(item.m_SyncItemMessagePtr.Get());
  if (!entry) {
    // The kHiddenDeep authority only prevents a new entry; one that exists already is still
    // updated below. Returning here also skips the notice to the parent, as nothing changed.
    if (!shown || item.m_ProperWinnerAuthority == authority::kHiddenDeep) return;
    const CID state = ShownState(item);
    if (!QV_CHECK(!state.IsNull()) || HasPendingError()) return;
    CTTPtr<CUserMessage> made(CreateObjectByClassKey(CUserMessage::ClassKey()));
    if (!made.Peek()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::CheckAndUpdateSyncItemMessage");
      return;
    }
    if (item.m_bNoItemError == 0) made.Peek()->LSet(ATTR_ERROR, DaValue(1));
    made.Peek()->m_Severity = kItemEntrySeverity;
    made.Peek()->LSet(ATTR_USIS, DaValue(state));
    // The item holds the entry, so the entry points back weakly; two strong links would keep each
    // other alive.
    made.Peek()->LSet(m_SolutionWPtr, DaValue::Weak(&item.Node()));
    // Set before the entry is added, so code running inside AddUserMessage already finds it on the
    // item.
    item.m_SyncItemMessagePtr.Assign(made.Peek());
    item.Node().AddUserMessage(CSPtr(made.Peek()), 0);
    if (HasPendingError()) return;
  } else if (!shown) {
    item.m_SyncItemMessagePtr.Release();
  } else {
    const CSPtr hold(entry);
    const DaValue* shownState = entry->Lookup(ATTR_USIS);
    // The state key is rewritten only when the item enters or leaves exclusion. An entry that
    // shows the excluded state while the authority is no longer kExcluded goes back to the recent
    // modification state.
    const bool showsExcluded = shownState && shownState->IsKeyEqual(DaValue(USIS_SyncItemExcluded));
    if (item.m_WinnerAuthority == authority::kExcluded) {
      if (!showsExcluded) entry->LSet(ATTR_USIS, DaValue(USIS_SyncItemExcluded));
    } else if (showsExcluded) {
      entry->LSet(ATTR_USIS, item.m_DaRecentModificationUSIS);
    }
    // An entry made before the item failed gets its error mark here.
    if (item.m_bNoItemError == 0 && !entry->Lookup(ATTR_ERROR)) entry->LSet(ATTR_ERROR, DaValue(1));
    entry->m_Severity = kItemEntrySeverity;
    FireChange(entry);
  }
  TellParent(item);
}

void RecalculateItemActions(DecidedItem& item) {
  item.m_bActionsAfterParent = 0;
  CTTPtr<CSlnItemActions> plan = item.m_spSlnItemActions;
  const bool made = !plan.Peek();
  if (made) {
    plan = CTTPtr<CSlnItemActions>(CreateObjectByClassKey(CSlnItemActions::ClassKey()));
    if (!plan.Peek()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::RecalculateItemActions");
      return;
    }
    // Both links must stand before RecalculateDoItemAction runs, because it plans from the owner's
    // winner.
    plan.Peek()->m_OwnerItemWPtr.Assign(&item.Node());
    plan.Peek()->m_ParentSolutionPtr.Assign(&item.Node());
  }
  plan.Peek()->RecalculateDoItemAction();
  // The flag stays 0 for an empty plan and for one that begins with a deletion; a first action of
  // another class sets it to 1.
  if (CSlnSystemOperation* first = plan.Peek()->FirstAction())
    item.m_bActionsAfterParent = first->GetClassKey() == kDeleteAction ? 0 : 1;
  // Only a plan made in this call is handed to the node, and only after its actions are in place.
  if (made) item.Node().ActivateChildSolution(DaValue(kItemActionsMember), CSPtr(plan.Peek()));
}

void ExcludeItemFromSync(DecidedItem& item) {
  // Winner and authority come first: the plan is computed from the winner, and ShownState reads
  // the authority to choose the excluded state.
  item.m_DaWinner = DaValue(WIN_NO_SYNC);
  item.m_WinnerAuthority = authority::kExcluded;
  RecalculateItemActions(item);
  CheckAndUpdateSyncItemMessage(item);
}

bool CheckUpWarnings(DecidedItem& item) {
  // -1 is no warning mode, so an item that matches no case below returns false.
  int32_t mode = -1;
  const CID state = item.m_DaRecentModificationUSIS.GetKey();
  // Authority is tested before state, so a conflict on a deleted item is handled as an important
  // file, not as a deletion.
  if (item.m_WinnerAuthority == authority::kConflict) {
    mode = HandleWarning(item, kWarningImportantFile, NullCID);
  } else if (item.m_WinnerAuthority == authority::kExcluded) {
    return false;
  } else if (state == USIS_SyncItemChanged) {
    const CIPtr<IItemJob> job = item.GetAssocSync();
    if (!job.Peek() || IsFixedWinner(job.Peek()->SyncDirection(), DIRECTION_OMBRIX)) return false;
    if (!item.Copies()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::CheckUpWarnings");
      return false;
    }
    SuperTreeList all;
    for (const FolderCopy& entry : ConcreteItemsInJobOrder(item)) all.push_back(entry.superTree);
    CSyncSuperTreeDoc* newest = CalculateDefaultWinningSuperTree(item, all);
    // The default winner is worked out over the copies of all folders. A warning is due only if it
    // names another folder than the winner already chosen; without a default winner there is
    // nothing to compare.
    if (!newest || newest == SuperTreeOf(item.m_DaWinner)) return false;
    mode = HandleWarning(item, kWarningImportantFile, kDestDataNewer);
  } else if (state == USIS_SyncItemDeleted) {
    mode = HandleWarning(item, kWarningDeletion, NullCID);
  }
  // Stop (0) and ask (1) hold the item. Ignore (2) and exclude (3) are finished inside
  // HandleWarning, so the item goes on.
  return mode == kWarningStop || mode == kWarningAsk;
}

int32_t HandleWarning(DecidedItem& item, int32_t kind, const CID& warningKey) {
  const CIPtr<IItemJob> job = item.GetAssocSync();
  // Without a job the stop mode is returned, which makes CheckUpWarnings hold the item.
  if (!job.Peek()) return kWarningStop;
  const int32_t mode = GetManagementWarningMode(job.Peek(), kind);
  CID key = warningKey;
  // A null key is filled in from the kind, so a deletion passed with NullCID reports
  // warning_Deleted. For another kind without a key the mode is returned but not applied.
  if (key.IsNull()) {
    if (kind == kWarningImportantFile)
      key = kQuestionable;
    else if (kind == kWarningDeletion)
      key = kDeleted;
    else
      return mode;
  }
  switch (mode) {
    case kWarningStop:
      AddWarningInformation(*job.Peek(), item, CID("msg_warning_stop_action"), key);
      job.Peek()->Stop();
      break;
    case kWarningAsk:
      // The ask mode is returned whether or not the question could be built, so the item is held
      // in both cases.
      CreateImportantMessage(item, kind, key);
      break;
    case kWarningIgnore:
      AddWarningInformation(*job.Peek(), item, CID("msg_warning_ignore_action"), key);
      break;
    case kWarningExclude:
      ExcludeItemFromSync(item);
      AddWarningInformation(*job.Peek(), item, CID("msg_warning_exclude_action"), key);
      break;
    default:
      break;
  }
  return mode;
}

int32_t CreateImportantMessage(DecidedItem& item, int32_t kind, const CID& warningKey) {
  constexpr const char* kPlace = "CSlnDoItemSync::CreateImportantMessage";
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return 0;
  }
  const std::string path = ItemFullPath(item);
  const std::string text =
      GetLocText2(CID("msg_warning_definition"), LocalizedText(warningKey), path);
  // Name and value pairs come first and the method key last; a further pair belongs before
  // M_AddError.
  DaValueList in{EATTR_MSG_TXT,
                 DaValue(NewStringObject(text)),
                 EATTR_SEVERITY,
                 DaValue(kQuestionSeverity),
                 EATTR_SYNC_ITEM_WARNING_ID,
                 DaValue(kind),
                 EATTR_MSG_DESC,
                 DaValue(NewStringObject(path)),
                 M_AddError};
  InvokeNoResult(message.Peek(), in);
  if (HasPendingError()) return 0;
  message.Peek()->m_Severity = kQuestionSeverity;
  item.LinkMessageToItem(message.Peek());
  if (!item.IsRootItem()) message.Peek()->LSet(ATTR_LINKED_SOLUTION, DaValue::Weak(&item.Node()));
  const CTTPtr<CUserMessageButtons> buttons = message.Peek()->GetButtons();
  if (!buttons.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return 0;
  }
  struct Button {
    CID command;
    int32_t kind;
    bool carriesWarning;
    CID caption;
  };
  // Buttons are added in this order. The first three answer the warning and carry its key; the
  // other five carry none. A null caption is passed for each but the online help button.
  const Button order[] = {{COMMAND_IGNORE, 0, true, NullCID},
                          {COMMAND_EXCLUDE, 0, true, NullCID},
                          {COMMAND_STOP, 0, true, NullCID},
                          {COMMAND_SHOW_ITEM, 1, false, NullCID},
                          {COMMAND_SET_ERROR_HANDLING, 1, false, NullCID},
                          {COMMAND_MESSAGES_INFO, 1, false, CID("warning_online_help")},
                          {COMMAND_IGNORE_ALL, 1, false, NullCID},
                          {COMMAND_EXCLUDE_ALL, 1, false, NullCID}};
  for (const Button& button : order)
    if (!CUserMessage::AddButton(
            buttons.Peek(), &item.Node(), button.command, button.kind,
            button.carriesWarning ? DaValue(warningKey) : DaValue(NewStringObject("")),
            button.caption)) {
      QV_GENERAL_ERROR(kPlace);
      return 0;
    }
  // Set only once the buttons are complete, and before the message is added, so
  // ClearImportantMessage can withdraw the question from then on.
  item.m_ImportantMessagePtr = CSPtr(message.Peek());
  item.Node().AddUserMessage(CSPtr(message.Peek()), 0);
  return HasPendingError() ? 0 : 1;
}

void ClearImportantMessage(DecidedItem& item) {
  if (!item.m_ImportantMessagePtr) return;
  if (const CIPtr<IItemJob> job = item.GetAssocSync(); job.Peek())
    job.Peek()->WithdrawMessage(item.m_ImportantMessagePtr.Get());
  // Released after the withdrawal, which needs the pointer to name the message. Without a job only
  // the item's reference is dropped.
  item.m_ImportantMessagePtr.Release();
  if (CUserMessage* entry = LiveCast<CUserMessage>(item.m_SyncItemMessagePtr.Get())) {
    const CSPtr hold(entry);
    entry->LSet(ATTR_LINKED_SOLUTION, DaValue());
    FireChange(entry);
  }
}

void CopyWinningSyncItemCharacteristics(DecidedItem& item, CSlnConcreteItem* copy,
                                        CSyncSuperTreeDoc* superTree) {
  if (!copy || !superTree) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  const DaValue& winner = item.m_DaWinner;
  // A key as winner names no folder, so there is no winning record to take a position from.
  if (winner.IsKey()) {
    QV_CHECK(IsFixedWinner(winner, WIN_HIDE) || IsFixedWinner(winner, WIN_NO_SYNC) ||
             IsFixedWinner(winner, WIN_REMOVE_ALL));
    return;
  }
  CSyncSuperTreeDoc* leader = SuperTreeOf(winner);
  // The winner's own folder already has the right record, and a tree whose device is not ready is
  // left alone.
  if (leader == superTree || !copy->IsTreeDeviceReady()) return;
  CSyncItemBaseCharacteristics* state = copy->m_SyncItemCharacteristicsPtr.Peek();
  if (!item.Copies() || !state) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  // A lost copy takes no graph position; the loss is passed on to its last-time record, if there
  // is one.
  if (state->IsLost()) {
    if (CSyncItemBaseCharacteristics* last = copy->m_LastTimeItemCharacteristicsPtr.Peek())
      last->SetLost();
    return;
  }
  CSlnConcreteItem* winnerCopy = ConcreteItemIn(item, leader);
  if (!winnerCopy || !winnerCopy->m_SyncItemCompareID.IsKey() ||
      !copy->m_SyncItemCompareID.IsKey()) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  // Equal compare IDs mean the copy already matched the winner, so its own position stays.
  if (winnerCopy->m_SyncItemCompareID == copy->m_SyncItemCompareID) return;
  CSyncItemBaseCharacteristics* winnerState = winnerCopy->m_SyncItemCharacteristicsPtr.Peek();
  if (!winnerState) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  // Up to kAgreed the copy takes over the winner's sessions before and after the change; a winner
  // without a position gives null keys for both.
  if (item.m_WinnerAuthority <= authority::kAgreed) {
    const CLocationOnSyncGraph* place = winnerState->GetSyncGraphLocation();
    state->InitializeSyncGraphLocation(place ? place->m_SessionIDBeforeChange : NullCID,
                                       place ? place->m_SessionIDAfterChange : NullCID, NullCID);
    return;
  }
  // Overwritten by a direction, a choice or a rule: a change made in this run.
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!job.Peek() || job.Peek()->SessionID().IsNull()) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  CSyncGraph* stored = job.Peek()->StoredGraphOf(*superTree);
  if (HasPendingError()) return;
  if (stored && !stored->GetHead()) {
    QV_GENERAL_ERROR(kCopyWinning);
    return;
  }
  // The change runs from the folder's stored head to this job's session: with head A and job
  // session B the record reads A to B, and without a stored graph BaseSessionID to B.
  state->InitializeSyncGraphLocation(stored ? stored->GetHead()->m_SyncSessionID : BaseSessionID,
                                     job.Peek()->SessionID(), NullCID);
}

void AddItemErrorMessage(DecidedItem& item, const CID& textKey) {
  CSPtr error;
  {
    // The error is built in a context of its own and taken out before that closes, so it ends up
    // in the message instead of staying pending.
    ScopedErrorContext building;
    DaValueList attributes;
    attributes.AddPair(EATTR_SEVERITY, static_cast<int64_t>(CUserMessage::kSeverityError));
    AddErrorWithText(attributes, EATTR_MSG_TXT, GetLocText1(textKey, ItemFullPath(item)));
    error = building.TakeError();
  }
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek() || !error) {
    QV_GENERAL_ERROR("CSlnDoItemSync::AddItemErrorMessage");
    return;
  }
  message.Peek()->m_StdErrorPtr = CTTPtr<CStdError>(dynamic_cast<CStdError*>(error.Get()));
  message.Peek()->m_Severity = CUserMessage::kSeverityError;
  item.LinkMessageToItem(message.Peek());
  item.Node().AddUserMessage(CSPtr(message.Peek()), 0);
}

}  // namespace qv
