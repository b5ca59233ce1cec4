/*
 * Builds and runs the menu entries that work on a view of a job's messages, and those that switch
 * a job's propagation options. An entry is constructed, then bound by its Initialize, which
 * settles caption, enabled state and check mark, and only then executed. Selection and winner
 * entries keep the view weakly and look it up again at each use, so a view that closes under an
 * open menu turns the command into a no-op. Propagation entries share one base that reads and
 * writes the job's option through a pair of method keys supplied by the derived class.
 */
#include "ui/menus/CollectionItems.h"

#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/values/StringObjects.h"
#include "messages/OrderGenerators.h"
#include "settings/localisation/LocText.h"

QV_REGISTER_CLASS(CMenuItemSelectItemsInCollection)
QV_REGISTER_CLASS(CMenuItemDeselectItemsInCollection)
QV_REGISTER_CLASS(CMenuItemInvertSelectedItemsInCollection)
QV_REGISTER_CLASS(CMenuItemChangeWinnerForSelectedItems)
QV_REGISTER_CLASS(CMenuItemPropagateDeletion)
QV_REGISTER_CLASS(CMenuItemPropagateModification)

namespace {

// The name a view of one collection goes by in the captions.
CID CollectionNameKey(int32_t flag) {
  // A flag without a case of its own gets the general name, so the caption's parameter is filled
  // in for unknown flags too.
  switch (flag) {
    case kCollectionUnchanged:
      return CID("str_collection_unchanged");
    case kCollectionChanged:
      return CID("str_collection_changed");
    case kCollectionNew:
      return CID("str_collection_new");
    case kCollectionDeleted:
      return CID("str_collection_deleted");
    case kCollectionExcluded:
      return CID("str_collection_excluded");
    case kCollectionQuestionable:
      return CID("str_collection_questionable");
    case kCollectionUserAction:
      return CID("str_collection_useraction");
    case kCollectionWarning:
      return CID("str_collection_warning");
    case kCollectionInfo:
      return CID("str_collection_info");
    case kCollectionFound:
      return CID("str_collection_found");
    default:
      return CID("str_collection_other");
  }
}

// The job answers the integer true.
bool AnswersTrue(CSlnDoAssocSync& job, const CID& method) {
  // Any other type of answer counts as no, and so does an integer other than 1.
  const DaValue answer = InvokeGet(&job, method);
  return answer.IsInteger() && answer.GetInt() == 1;
}

}  // namespace

CSPtr GetCollectionMenuCaption(const CID& wholeViewKey, const CID& viewKey,
                               CUserMessagesOrderMap* view) {
  const CUserMessagesOrderGenerator* generator = view ? view->Generator() : nullptr;
  // A view without a generator is not taken for the whole view: it continues with flag 0 and gets
  // the one-parameter caption.
  if (!view || (generator && generator->m_nCollectionFlag == kCollectionAll))
    return NewStringObject(GetLocText(wholeViewKey));
  const int32_t flag = generator ? generator->m_nCollectionFlag : 0;
  return NewStringObject(GetLocText1(viewKey, GetLocText(CollectionNameKey(flag))));
}

bool IsSelectingItems(CSlnDoAssocSync& job) {
  return job.GetStatusAttribute(qv::IJob::kAttributeAnalysing) != 0 ||
         job.GetStatusAttribute(3) != 0;
}

void CMenuItemMakeActionInCollection::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  // The key comes from the object itself, so each concrete entry gets its own command although
  // this code is shared.
  m_UserCommandID = GetClassKey();
  m_nEnabledMenuItem = 0;
}

bool CMenuItemMakeActionInCollection::Initialize(const CTTPtr<CSlnDoAssocSync>& job,
                                                 const CWPtr& view) {
  m_nEnabledMenuItem = job.Peek() && IsSelectingItems(*job.Peek()) ? 1 : 0;
  // The view has to be stored before the caption is made, because View() reads this pointer. The
  // caption keys come from the derived class's overrides.
  m_CollectionWPtr = view;
  m_WinDisplayNamePtr =
      GetCollectionMenuCaption(GetWholeViewCaptionKey(), GetViewCaptionKey(), View());
  return true;
}

CUserMessagesOrderMap* CMenuItemMakeActionInCollection::View() const {
  // Null once the view is gone, so callers must test the result at each use and not keep it.
  return LiveCast<CUserMessagesOrderMap>(m_CollectionWPtr.Get());
}

size_t CMenuItemMakeActionInCollection::ItemCount() const {
  CUserMessagesOrderMap* view = View();
  return view ? static_cast<size_t>(view->GetCount()) : 0;
}

// The job test first; then, with the view alive, the entry's own condition.
#define QV_COLLECTION_ITEM_BODY(Name, WholeKey, ViewKey, Condition, Command)     \
  bool Name::Initialize(const CTTPtr<CSlnDoAssocSync>& job, const CWPtr& view) { \
    CMenuItemMakeActionInCollection::Initialize(job, view);                      \
    CUserMessagesOrderMap* live = View();                                        \
    if (m_nEnabledMenuItem == 1) {                                               \
      const size_t selected = live ? live->SelectedCount() : 0;                  \
      m_nEnabledMenuItem = live && (Condition) ? 1 : 0;                          \
    }                                                                            \
    return true;                                                                 \
  }                                                                              \
  CID Name::GetWholeViewCaptionKey() const { return CID(WholeKey); }             \
  CID Name::GetViewCaptionKey() const { return CID(ViewKey); }                   \
  void Name::ExecuteImpl() {                                                     \
    if (CUserMessagesOrderMap* live = View()) live->Command();                   \
  }
// The conditions compare the selected count with the view's total. With 10 messages and 4 selected
// all three entries are enabled; with 10 selected only Select is off here, along with Invert, and
// with none selected just Select stays on. An empty view has 0 of 0 selected, which turns all
// three off.
QV_COLLECTION_ITEM_BODY(CMenuItemSelectItemsInCollection, "menu_SelectItemsInCollectionAll",
                        "menu_SelectItemsInCollection", selected != ItemCount(), SelectAllItems)
QV_COLLECTION_ITEM_BODY(CMenuItemDeselectItemsInCollection, "menu_DeselectItemsInCollectionAll",
                        "menu_DeselectItemsInCollection", selected != 0, DeselectAllItems)
QV_COLLECTION_ITEM_BODY(CMenuItemInvertSelectedItemsInCollection,
                        "menu_InvertSelectedItemsInCollectionAll",
                        "menu_InvertSelectedItemsInCollection",
                        selected != 0 && selected != ItemCount(), InvertSelection)
#undef QV_COLLECTION_ITEM_BODY

void CMenuItemChangeWinnerForSelectedItems::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = GetClassKey();
  m_WinnerID = NullCID;
  m_nEnabledMenuItem = 0;
}

bool CMenuItemChangeWinnerForSelectedItems::Initialize(const CWPtr& view, const CID& currentWinner,
                                                       const CID& winner) {
  m_CollectionWPtr = view;
  m_WinnerID = winner;
  // Holds for the two winners that name no location; the location branch below replaces it with
  // the location's readiness.
  m_nEnabledMenuItem = 1;
  if (winner == WIN_NO_SYNC) {
    SetCaptionKey(CID("menu_NoSyncSelectedItems"));
  } else if (winner == WIN_REMOVE_ALL) {
    SetCaptionKey(CID("menu_RemoveSelectedItems"));
  } else {
    // Any other winner is the identifier of a location object, which is looked up among the live
    // objects and may have disappeared since the menu's data was gathered.
    auto* location =
        LiveCast<CSyncSuperTreeDoc>(CThreadGlobals::Instance().IDToFunc(winner.Bytes()).Get());
    if (!location) return false;
    std::string name;
    GetStringObjectText(DaValue(location->GetViewName()), name);
    SetCaption(GetLocText1(CID("menu_SyncFromRootFolder"), name));
    // A location whose devices are away is shown, but cannot be chosen.
    m_nEnabledMenuItem = location->IsTreeReady() ? 1 : 0;
  }
  // The check mark is independent of the enabled state: a location that is away can still be shown
  // as the current winner.
  m_nCheckedMenuItem = currentWinner == winner ? 1 : 0;
  return true;
}

void CMenuItemChangeWinnerForSelectedItems::ExecuteImpl() {
  // The winner fixed at binding is applied to whatever is selected at the time of the click, not
  // to the selection the menu was opened with.
  if (auto* view = LiveCast<CUserMessagesOrderMap>(m_CollectionWPtr.Get()))
    view->AlternativeSelected(m_WinnerID);
}

void CMenuItemPropagateState::PostConstruct() {
  CMenuItemCurrentAssociation::PostConstruct();
  m_UserCommandID = GetClassKey();
}

// Derived classes call this from PostConstruct, after the base's own. Until then both method keys
// are null, and neither Initialize nor ExecuteImpl has an option to work on.
void CMenuItemPropagateState::Describe(const CID& caption, const CID& get, const CID& set) {
  SetCaptionKey(caption);
  m_GetMethodKey = get;
  m_SetMethodKey = set;
}

bool CMenuItemPropagateState::IsPropagating(CSlnDoAssocSync& job) const {
  return AnswersTrue(job, m_GetMethodKey);
}

int CMenuItemPropagateState::Initialize(const DaValue& job) {
  // GetAssociation() takes no argument, so the value is stored before the job is asked for.
  m_DaAssociation = job;
  const CTTPtr<CSlnDoAssocSync> bound = GetAssociation();
  if (!bound.Peek()) return 0;
  m_nCheckedMenuItem = IsPropagating(*bound.Peek()) ? 1 : 0;
  return 1;
}

void CMenuItemPropagateState::ExecuteImpl() {
  // A true answer ends the command before the job is touched.
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoAssocSync> job = GetAssociation();
  if (!job.Peek()) return;
  // The new value is the opposite of what the job answers now, not of the check mark drawn
  // earlier: an option that is on is set to 0, otherwise to 1. If it was changed elsewhere while
  // the menu was open, the click flips that newer state.
  InvokeDef(job.Peek(), m_SetMethodKey, DaValue(int64_t{IsPropagating(*job.Peek()) ? 0 : 1}));
}

void CMenuItemPropagateDeletion::PostConstruct() {
  CMenuItemPropagateState::PostConstruct();
  // Getter and setter must belong to the same option, since the value written is derived from the
  // one read.
  Describe(CID("check_remove_files"), M_GetMimicDeleted, M_SetMimicDeleted);
}

void CMenuItemPropagateModification::PostConstruct() {
  CMenuItemPropagateState::PostConstruct();
  Describe(CID("check_overwrite_files"), M_GetMimicChanged, M_SetMimicChanged);
}
