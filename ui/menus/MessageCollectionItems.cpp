/*
 * Carries out the menu entries that sort a message view, change how a job handles an error group
 * or a warning, or press one button on a whole collection of messages. An entry is made empty,
 * then given its target by its initializing method, and acts in ExecuteImpl. Views and collections
 * are looked up again when the entry runs, so one that has gone in the meantime makes the entry do
 * nothing. The sorting entries both end in Resort; the rule entries write an option node and then
 * tell the job about it.
 */
#include "ui/menus/MessageCollectionItems.h"

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/OperationErrorRules.h"
#include "engine/profile/AllProfileWnds.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/containers/FuncListBase.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessageButtons.h"
#include "settings/localisation/LocText.h"
#include "settings/model/ErrorGroupNames.h"
#include "settings/model/SettingsKeys.h"

QV_REGISTER_CLASS(CMenuItemSortingCriterion)
QV_REGISTER_CLASS(CMenuItemTreeSortingCriterion)
QV_REGISTER_CLASS(CMenuItemErrorImportantItem)
QV_REGISTER_CLASS(CMenuItemWarnignImportantItem)
QV_REGISTER_CLASS(CMenuItemImportantMessage)

namespace {

constexpr CID M_RedrawCollection("M_RedrawCollection");

// Null when the view has gone; every caller has to test for that.
CUserMessagesOrderMap* LiveView(const CWPtr& view) {
  return LiveCast<CUserMessagesOrderMap>(view.Get());
}

// Sorts the view anew and has the profile window draw it again.
void Resort(CUserMessagesOrderMap& view, const CID& criterion, const CID& tree) {
  // Holds the view through the sort and the redraw, and is also the argument that tells the window
  // which view to draw.
  const CSPtr held(&view);
  // Without a new criterion nothing is redrawn. Without a profile window the view is sorted all
  // the same, only not drawn.
  if (!view.CreateSortingCriterionByID(criterion, tree)) return;
  if (const CSPtr window = GetCurrentProfileWnd())
    InvokeDef(window.Get(), M_RedrawCollection, DaValue(held));
}

}  // namespace

void CMenuItemSortingCriterion::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  // ExecuteWhenAllowed skips an item with a null command key, so the class key is set here, after
  // the base step.
  m_UserCommandID = GetClassKey();
  m_CriterionID = NullCID;
}

int CMenuItemSortingCriterion::Initialize(const CWPtr& view, int32_t index) {
  m_OrderMapWPtr = view;
  // On a return of 0 the criterion and the caption are left unset, though the view pointer is
  // already stored.
  if (!LiveView(view) || index < 0 || index >= static_cast<int32_t>(kSortCriterionRows)) return 0;
  const SortCriterionRow& row = kSortCriteria[index];
  m_CriterionID = row.criterion;
  // A row without a direction shows its item caption alone; the others combine both texts through
  // the text "sort_menu_caption".
  SetCaption(row.directionCaption.IsNull()
                 ? GetLocText(row.itemCaption)
                 : GetLocText2(CID("sort_menu_caption"), GetLocText(row.itemCaption),
                               GetLocText(row.directionCaption)));
  return 1;
}

void CMenuItemSortingCriterion::ExecuteImpl() {
  if (CUserMessagesOrderMap* view = LiveView(m_OrderMapWPtr))
    Resort(*view, m_CriterionID, view->GetDefaultSortingTree());
}

void CMenuItemTreeSortingCriterion::PostConstruct() {
  CMenuItemCurrentProfile::PostConstruct();
  m_UserCommandID = GetClassKey();
  m_TreeID = NullCID;
}

int CMenuItemTreeSortingCriterion::Initialize(const CWPtr& view, const CID& tree) {
  // The location is found by its object ID among the thread's objects. When it is not found, the
  // entry keeps its state from before the call.
  auto* location =
      LiveCast<CSyncSuperTreeDoc>(CThreadGlobals::Instance().IDToFunc(tree.Bytes()).Get());
  if (!location) return 0;
  m_WinDisplayNamePtr = location->GetViewName();
  m_OrderMapWPtr = view;
  m_TreeID = tree;
  return 1;
}

void CMenuItemTreeSortingCriterion::ExecuteImpl() {
  CUserMessagesOrderMap* view = LiveView(m_OrderMapWPtr);
  if (!view) return;
  const CSortItem* current = view->SortCriterion();
  // A view without a current criterion passes the null key on.
  Resort(*view, current ? current->GetCriterionID() : NullCID, m_TreeID);
}

void CMenuItemImportantItem::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  m_UserCommandID = GetClassKey();
}

int CMenuItemImportantItem::InitializeImportantItem(const DaValue& message,
                                                    const COptionNodePtr& rule,
                                                    const COptionNodePtr& choice) {
  // The job is read from the message itself, so the entry acts on the job that reported it. A
  // missing message, rule or choice is not refused here; the ExecuteImpl of the derived entries
  // tests what it needs.
  CFunc* reporter = message.GetPtr();
  m_DaAssociation = reporter ? reporter->GetMember(m_SlnDoAssocSyncWPtr) : DaValue();
  m_MessagePtr = CTTPtr<CUserMessage>(LiveCast<CUserMessage>(reporter));
  m_RuleNodePtr = rule;
  m_ChoiceNodePtr = choice;
  SetCaptionKey(choice.Peek() ? choice.Peek()->m_cidCaption : NullCID);
  return 1;
}

void CMenuItemErrorImportantItem::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemErrorImportantItem::ExecuteImpl";
  // A true answer ends the action before any setting is touched.
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  CUserMessage* message = m_MessagePtr.Peek();
  // The tree is read upwards from the rule: its parent is the node of an error group, and that
  // node's parent is the list of groups.
  const COptionNodePtr ruleGroup =
      m_RuleNodePtr.Peek() ? m_RuleNodePtr.Peek()->GetParent() : COptionNodePtr();
  if (!job.Peek() || !message || !ruleGroup.Peek() || !m_ChoiceNodePtr.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const DaValue attribute =
      message->m_StdErrorPtr.Peek()
          ? message->m_StdErrorPtr.Peek()->GetMember(EATTR_SYNC_ITEM_GROUP_ERROR_ID)
          : DaValue();
  // A message without an error, or whose attribute is no integer, counts as group 0.
  const int32_t group = attribute.IsInteger() ? static_cast<int32_t>(attribute.GetInt()) : 0;
  COptionNodePtr rule = m_RuleNodePtr;
  // The rule may belong to another group. For a message of group 5 handled by the rule of group 1
  // the numbers differ, so a node for group 5 is added and the choice is written there; the rule
  // of group 1 stays as it was.
  if (ParseErrorGroupNumber(ruleGroup.Peek()->NameText()) != group) {
    const COptionNodePtr errorList = ruleGroup.Peek()->GetParent();
    if (!errorList.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // The list's owner makes the group's node with its default rules.
    DaValueList owned;
    owned.Add(DaValue(CSPtr(errorList.Peek())));
    owned.Add(DaValue(int64_t{group}));
    errorList.Peek()->AddNewChild(&owned, errorList.Peek()->GetChildNodeByIndex(1).Peek());
    // The rule is looked up again through the job, because m_RuleNodePtr still points at the other
    // group's rule.
    rule = GetManagementError(job.Peek(), group);
    if (!rule.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
  }
  // The value is written before the job is told, so the job finds the new choice in the node it
  // receives.
  rule.Peek()->SetValue(m_ChoiceNodePtr.Peek()->ValueText());
  InvokeDef(job.Peek(), M_OnErrorSettingsChanged, DaValue(CSPtr(rule.Peek())));
}

void CMenuItemWarnignImportantItem::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  if (!job.Peek() || !m_RuleNodePtr.Peek() || !m_ChoiceNodePtr.Peek()) {
    QV_GENERAL_ERROR("CMenuItemWarnignImportantItem::ExecuteImpl");
    return;
  }
  // The rule node is written directly; unlike the error entry, this one has no step that makes a
  // separate rule first.
  m_RuleNodePtr.Peek()->SetValue(m_ChoiceNodePtr.Peek()->ValueText());
  InvokeDef(job.Peek(), M_OnWarningSettingsChanged, DaValue(CSPtr(m_RuleNodePtr.Peek())));
}

void CMenuItemImportantMessage::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = GetClassKey();
  m_ButtonTypeID = NullCID;
}

int CMenuItemImportantMessage::Initialize(const CWPtr& collection, const CID& buttonKind,
                                          const CID& captionKey) {
  m_UserCommandID = GetClassKey();
  SetCaptionKey(captionKey);
  m_ButtonTypeID = buttonKind;
  m_CollectionWPtr = collection;
  // The fields are filled in either case; 0 only tells the caller that the collection is gone.
  return collection.Get() ? 1 : 0;
}

void CMenuItemImportantMessage::ExecuteImpl() {
  // This pointer holds the collection while its messages are gathered and pressed.
  CTTPtr<CFuncListBase> messages(LiveCast<CFuncListBase>(m_CollectionWPtr.Get()));
  if (!messages.Peek()) return;
  // A press may take its message out of the collection: the presses go over a copy.
  std::vector<CTTPtr<CUserMessage>> waiting;
  ForEachElement<CUserMessage>(messages,
                               [&](CUserMessage* message) { waiting.emplace_back(message); });
  for (const CTTPtr<CUserMessage>& message : waiting) {
    const CTTPtr<CUserMessageButtons> buttons = message.Peek()->GetButtons();
    // A message without buttons, or without one of this kind, is passed over.
    const CTTPtr<CUserMessageButton> button = buttons.Peek()
                                                  ? buttons.Peek()->FindButtonByType(m_ButtonTypeID)
                                                  : CTTPtr<CUserMessageButton>();
    if (button.Peek()) InvokeNoParams(button.Peek(), M_ButtonPressed);
    // The first press that leaves an error pending ends the round: later messages stay unpressed,
    // earlier presses are not undone.
    if (HasPendingError()) return;
  }
}
