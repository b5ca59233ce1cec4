/*
 * Fills popups for an item of a job's message view and for a message with a handling rule.
 * CreateItemContextMenu finds the item's job, appends the include and exclude entries, and then
 * lets the selection and sorting builders add their parts to the same popup. Entries receive the
 * view or message as a weak pointer, so they do not keep it alive. A builder that fails part-way
 * returns false and leaves in the popup what it had already appended, so callers must go by the
 * result and not by the popup's content.
 */
#include "ui/menus/ItemContextMenu.h"

#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdError.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessagesOrderMap.h"
#include "ui/menus/CollectionItems.h"
#include "ui/menus/HelpItems.h"
#include "ui/menus/ImportantMessageSubMenu.h"
#include "ui/menus/IncludeExcludeItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/MessageCollectionItems.h"
#include "ui/options/OptionMenuItems.h"

namespace qv::menus {

namespace {

// The integer an error attribute holds, if it holds one.
bool IntegerAttribute(CStdError* error, const CID& attribute, int32_t& value) {
  // A null error becomes an empty DaValue, which fails the integer test like any other type. On
  // false the caller's value stays untouched.
  const DaValue held = error ? error->GetMember(attribute) : DaValue();
  if (!held.IsInteger()) return false;
  value = static_cast<int32_t>(held.GetInt());
  return true;
}

}  // namespace

bool CreateItemContextMenu(CSlnDoItemSync* item, CUserMessagesOrderMap* view,
                           CMenuItemPopup& root) {
  // The item refers to its job only weakly, so an item that outlives its job ends here with no
  // menu and no error.
  auto* job = item ? LiveCast<CSlnDoAssocSync>(item->m_SlnDoAssocSyncWPtr.Get()) : nullptr;
  if (!job) return false;
  const CWPtr bound(item);
  if (!AppendMenuItemOfClass<CMenuItemIncludeExcludeSyncCurrentItem>(root, bound)) return false;
  // The extension and the parent entries refuse the items they do not fit.
  AppendMenuItemOfClass<CMenuItemIncludeExcludeSyncItemByExt>(root, bound);
  AppendMenuItemOfClass<CMenuItemIncludeExcludeSyncParentItem>(root, bound);
  // Selection must come before sorting: the short circuit means a null view is reported by
  // CreateSelectionItemsMenu, while CreateSortingCriterionMenu would return false for it without
  // an error.
  if (!CreateSelectionItemsMenu(job, view, root) || !CreateSortingCriterionMenu(item, view, root) ||
      !AppendMenuItemOfClass<CMenuItemCreateFindSyncItems>(root, DaValue::Weak(job)))
    return false;
  AppendMenuSeparator(root);
  return AppendMenuItemOfClass<CMenuItemHelpTopics>(root);
}

bool CreateSelectionItemsMenu(CSlnDoAssocSync* job, CUserMessagesOrderMap* view,
                              CMenuItemPopup& popup) {
  if (!job || !view) {
    QV_GENERAL_ERROR("CreateSelectionItemsMenu");
    return false;
  }
  AppendMenuSeparator(popup);
  const CTTPtr<CSlnDoAssocSync> held(job);
  const CWPtr weakView(view);
  if (!AppendMenuItemOfClass<CMenuItemSelectItemsInCollection>(popup, held, weakView) ||
      !AppendMenuItemOfClass<CMenuItemDeselectItemsInCollection>(popup, held, weakView) ||
      !AppendMenuItemOfClass<CMenuItemInvertSelectedItemsInCollection>(popup, held, weakView))
    return false;
  // The sub-menu is already in the parent when it is returned here, so the early return below
  // still leaves it visible, only greyed.
  CMenuItemPopup& winners = AppendNewItem<CMenuItemPopup>(popup);
  winners.m_WinDisplayNamePtr =
      GetCollectionMenuCaption(CID("menu_ApplyToSelectedItemsInCollectionAll"),
                               CID("menu_ApplyToSelectedItemsInCollection"), view);
  // An empty selection is a normal state and not a failure, hence the true result. The caller goes
  // on to add the sort menu.
  if (!IsSelectingItems(*job) || view->SelectedCount() == 0) {
    winners.m_nEnabledMenuItem = 0;
    return true;
  }
  const CID common = view->GetSelectedStatus();
  if (!job->SuperTrees()) {
    QV_GENERAL_ERROR("CreateSelectionItemsMenu");
    return false;
  }
  // An entry refused (a folder that went) leaves the others offered.
  using Winner = CMenuItemChangeWinnerForSelectedItems;
  // One entry class serves the fixed choices and the folders alike. The last argument alone tells
  // them apart: a WIN_ key here, a folder's object ID in the loop below.
  AppendMenuItemOfClass<Winner>(winners, weakView, common, WIN_NO_SYNC);
  AppendMenuItemOfClass<Winner>(winners, weakView, common, WIN_REMOVE_ALL);
  AppendMenuSeparator(winners);
  ForEachSuperTree(*job, [&](CSyncSuperTreeDoc& folder) {
    AppendMenuItemOfClass<Winner>(winners, weakView, common, ObjectIdOf(DaValue::Weak(&folder)));
    return true;
  });
  return true;
}

bool CreateSortingCriterionMenu(CSlnDoItemSync* item, CUserMessagesOrderMap* view,
                                CMenuItemPopup& popup) {
  if (!item) {
    QV_GENERAL_ERROR("CreateSortingCriterionMenu");
    return false;
  }
  if (!view) return false;
  const CWPtr weakView(view);
  // This popup is built apart from the parent and joined to it only at the end, so the error
  // return for missing trees leaves the parent without a half-made sort menu.
  const CTTPtr<CMenuItemPopup> orders = NewItem<CMenuItemPopup>();
  orders->SetCaptionKey(CID("sorting_criterion_caption"));
  const CSortItem* sort = view->SortCriterion();
  const CID current = sort ? sort->GetCriterionID() : NullCID;
  for (size_t index = 0; index < kSortCriterionRows; ++index) {
    const SortCriterionRow& row = kSortCriteria[index];
    // A separator marks each change of caption between neighbouring rows, so rows of one group
    // must stay adjacent in kSortCriteria. Captions A, A, B give one separator, before the third
    // row. The test for index 0 keeps index - 1 from wrapping.
    if (index != 0 && row.itemCaption != kSortCriteria[index - 1].itemCaption)
      AppendMenuSeparator(*orders.Peek());
    // The row may be refused. Comparing sizes shows whether it went in: 4 before and 4 after means
    // it did not, and the last item is then an earlier row or a separator that must not get the
    // check mark.
    const size_t before = orders->m_Items.size();
    AppendMenuItemOfClass<CMenuItemSortingCriterion>(*orders.Peek(), weakView,
                                                     static_cast<int32_t>(index));
    if (orders->m_Items.size() != before && row.criterion == current)
      GetLastMenuItem(*orders.Peek())->m_nCheckedMenuItem = 1;
  }
  AppendMenuSeparator(*orders.Peek());
  const CTTPtr<CMenuItemPopup> folders = NewItem<CMenuItemPopup>();
  folders->SetCaptionKey(CID("sort_folder_caption"));
  // If the job has gone, the folder popup is still added below, but empty.
  if (auto* job = LiveCast<CSlnDoAssocSync>(item->m_SlnDoAssocSyncWPtr.Get())) {
    if (!job->SuperTrees()) {
      QV_GENERAL_ERROR("CreateSortingCriterionMenu");
      return false;
    }
    const CID tree = view->GetDefaultSortingTree();
    ForEachSuperTree(*job, [&](CSyncSuperTreeDoc& folder) {
      const CID key = ObjectIdOf(DaValue::Weak(&folder));
      // The append stands first in the condition, so the last item is known to be this folder's
      // entry when it is checked.
      if (AppendMenuItemOfClass<CMenuItemTreeSortingCriterion>(*folders.Peek(), weakView, key) &&
          key == tree)
        GetLastMenuItem(*folders.Peek())->m_nCheckedMenuItem = 1;
      return true;
    });
  }
  orders->m_Items.push_back(CTTPtr<CMenuItemDescrBase>(folders.Peek()));
  AppendMenuSeparator(popup);
  popup.m_Items.push_back(CTTPtr<CMenuItemDescrBase>(orders.Peek()));
  // The results of the single appends were not acted on, so an error raised by one of them is
  // noticed only here, after the sub-menu has joined the parent.
  return !HasPendingError();
}

bool CreateImportantMessageContextMenu(CUserMessage* message, CMenuItemPopup& root) {
  auto* job = message ? LiveCast<CSlnDoAssocSync>(message->GetMember(m_SlnDoAssocSyncWPtr).GetPtr())
                      : nullptr;
  if (!job) return false;
  CStdError* error = message->m_StdErrorPtr.Peek();
  const CWPtr weakMessage(message);
  // Shared by both lookups: a missing group attribute leaves it at 0, and the warning lookup then
  // writes its own number.
  int32_t number = 0;
  // An error group decides before a warning kind.
  if (IntegerAttribute(error, EATTR_SYNC_ITEM_GROUP_ERROR_ID, number)) {
    // Once a group number is found the warning is no longer considered. A number without a rule is
    // an error, not a reason to fall through.
    const COptionNodePtr rule = GetManagementError(job, number);
    if (!rule.Peek()) {
      QV_GENERAL_ERROR("CreateImportantMessageContextMenu");
      return false;
    }
    return CreateImportantMessageSubMenu<CMenuItemErrorImportantItem>(weakMessage, rule, root);
  }
  if (!IntegerAttribute(error, EATTR_SYNC_ITEM_WARNING_ID, number)) return false;
  const COptionNodePtr rule = GetManagementWarning(job, number);
  if (!rule.Peek()) {
    QV_GENERAL_ERROR("CreateImportantMessageContextMenu");
    return false;
  }
  return CreateImportantMessageSubMenu<CMenuItemWarnignImportantItem>(weakMessage, rule, root);
}

}  // namespace qv::menus
