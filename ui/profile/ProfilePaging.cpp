// The rows of the profile page's message collections. The page shows one
// page of "ItemsPerPage" messages of a view; each message on it carries the
// view's visible mark (a member under the view's ID), and the window keeps
// the page filled as messages come and go, telling the page which rows to
// add, remove, change or select.
#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/TimeObserver.h"
#include "messages/MessageItems.h"
#include "messages/OrderGenerators.h"
#include "messages/ScrollCollectionBar.h"
#include "messages/UserMessages.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "ui/profile/ProfileGroupItemSelection.h"
#include "ui/profile/ProfileHandle.h"

QV_REGISTER_METHOD(CProfileHandle, OnNewItem)
QV_REGISTER_METHOD(CProfileHandle, OnBeforeRemoveItem)
QV_REGISTER_METHOD(CProfileHandle, OnRemoveItem)
QV_REGISTER_METHOD(CProfileHandle, OnChangeItem)
QV_REGISTER_METHOD(CProfileHandle, OnSelectItem)

namespace {

// "ItemsPerPage"; none without the settings.
std::optional<int64_t> ItemsPerPage() {
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek() || !settings->ItemsPerPage.Peek()) return std::nullopt;
  return settings->ItemsPerPage->IntValue();
}

// The view holds more messages than a page: missing settings count as full.
bool IsFull(const CUserMessagesOrderMap& view) {
  const std::optional<int64_t> page = ItemsPerPage();
  return !page || view.GetCount() > *page;
}

bool IsProgressView(const CUserMessagesOrderMap& view) {
  return dynamic_cast<const CProgressAssociationOrderGenerator*>(view.Generator()) != nullptr;
}

}  // namespace

bool CProfileHandle::BelongsToSelectedJob(const CUserMessagesOrderMap& view) const {
  const CUserMessagesOrderGenerator* generator = view.Generator();
  CFunc* job = generator ? LiveObjectOf(generator->m_DaAssoc) : nullptr;
  const qv::IJob* bound = job ? qv::LiveJob(job) : nullptr;
  const CSlnDoAssocSync* selected = SelectedJob();
  // A view of every job has the null key, which no selected job has.
  return bound && selected && bound->JobID() == selected->JobID();
}

CUserMessagesOrderMap* CProfileHandle::RowView(DaValueList& in, bool needsItem, DaValue& message) {
  if (!Showing()) return nullptr;
  DaValue sender;
  if (!RequiredParameter(in, PR_Sender, "PR_Sender", sender)) return nullptr;
  if (needsItem && !RequiredParameter(in, PR_Item, "PR_Item", message)) return nullptr;
  if (!needsItem) message = in.LookupByKey(PR_Item);
  auto* view = dynamic_cast<CUserMessagesOrderMap*>(sender.GetPtr());
  if (!view) {
    QV_GENERAL_ERROR("ProfileWindow: CProfileHandle::RowView");
    return nullptr;
  }
  // A job's progress view feeds the status bar alone.
  if (IsProgressView(*view)) {
    if (m_spStatusBarObserver.Peek()) m_spStatusBarObserver->Restart();
    return nullptr;
  }
  return view;
}

void CProfileHandle::MOnNewItem(DaValueList& in, DaValueList&) {
  DaValue message;
  CUserMessagesOrderMap* view = RowView(in, true, message);
  if (!view) return;
  const bool selected = BelongsToSelectedJob(*view);
  if (selected && m_spCountersObserver.Peek()) m_spCountersObserver->AddID(view->ViewID());
  if (!view->GetCollectionState()) return;
  CScrollCollectionBar* bar = view->GetScrollBar().Peek();
  if (!bar) return;
  int64_t position = -1;
  if (!view->SortCriterion()) {
    if (IsFull(*view)) return;
  } else {
    const bool full = IsFull(*view);
    const DaValue previous = view->ItemBefore(message);
    const DaValue next = previous.IsNotNull() ? view->ItemAfter(message) : DaValue();
    if (!previous.IsNotNull()) {
      // The new message is the view's first.
      if (full) {
        ++bar->m_nFirstVisibleIndex;
        return;
      }
      position = 0;
    } else if (!next.IsNotNull()) {
      // The new message is the view's last.
      if (full) return;
    } else {
      const bool afterVisible = bar->IsMarked(previous);
      const bool beforeVisible = bar->IsMarked(next);
      if (afterVisible && beforeVisible) {
        // Inside the page: it takes its place there, and the page's last
        // message leaves it, so the page keeps its length.
        position = 0;
        for (DaValue back = previous; back.IsNotNull() && bar->IsMarked(back);
             back = view->ItemBefore(back))
          ++position;
        DaValue last = next;
        for (DaValue ahead = view->ItemAfter(next); ahead.IsNotNull() && bar->IsMarked(ahead);
             ahead = view->ItemAfter(ahead))
          last = ahead;
        bar->RemoveItemVisibleState(last);
      } else if (beforeVisible) {
        // Just before the page.
        ++bar->m_nFirstVisibleIndex;
        return;
      } else if (!afterVisible) {
        const DaValue first = bar->m_DaFirstVisible;
        if (CScrollCollectionBar::IsLiveItem(first) &&
            view->SortCriterion()->CompareItems(message, first) < 1)
          ++bar->m_nFirstVisibleIndex;
        return;
      } else {
        // Just after the page.
        return;
      }
    }
  }
  const CID id = ObjectIdOf(message);
  if (HasPendingError()) return;
  bar->SetItemVisibleState(message);
  if (selected)
    NotifyPage("ExtAddNewMsg", {DaValue(view->ViewID()), DaValue(id), DaValue(position)});
}

void CProfileHandle::MOnBeforeRemoveItem(DaValueList& in, DaValueList&) {
  DaValue message;
  CUserMessagesOrderMap* view = RowView(in, true, message);
  if (!view) return;
  if (BelongsToSelectedJob(*view) && m_spCountersObserver.Peek())
    m_spCountersObserver->AddID(view->ViewID());
  if (!view->GetCollectionState()) return;
  CScrollCollectionBar* bar = view->GetScrollBar().Peek();
  if (!bar) return;
  if (bar->IsMarked(message)) {
    if (CScrollCollectionBar::IsLiveItem(bar->m_DaFirstVisible) &&
        bar->m_DaFirstVisible.GetPtr() == message.GetPtr()) {
      bar->MoveFirstVisibleToNext(true);
      return;
    }
    // The page is refilled from below.
    const DaValue below = view->GetFirstHiddenItemFrom(message);
    if (below.IsNotNull())
      bar->SetItemVisibleState(below);
    else
      bar->MoveFirstVisibleToNext(false);
    return;
  }
  const DaValue first = bar->m_DaFirstVisible;
  if (!CScrollCollectionBar::IsLiveItem(first)) return;
  if (view->SortCriterion() && view->SortCriterion()->CompareItems(message, first) >= 1) return;
  if (bar->m_nFirstVisibleIndex > 0) --bar->m_nFirstVisibleIndex;
}

void CProfileHandle::MOnRemoveItem(DaValueList& in, DaValueList&) {
  DaValue message;
  CUserMessagesOrderMap* view = RowView(in, false, message);
  if (!view) return;
  const bool selected = BelongsToSelectedJob(*view);
  // Counted once the message has gone: counted before it went, the tab
  // would keep showing it.
  if (selected && m_spCountersObserver.Peek()) m_spCountersObserver->AddID(view->ViewID());
  CScrollCollectionBar* bar = view->GetScrollBar().Peek();
  if (!view->GetCollectionState() || !bar || !message.IsNotNull() || !bar->IsMarked(message))
    return;
  const CID id = ObjectIdOf(message);
  if (HasPendingError()) return;
  bar->RemoveItemVisibleState(message);
  if (!selected) return;
  NotifyPage("ExtRemoveMsg", {DaValue(view->ViewID()), DaValue(id)});
  if (m_spUpdateAfterRemoveObserver.Peek()) m_spUpdateAfterRemoveObserver->AddID(view->ViewID());
}

void CProfileHandle::MOnChangeItem(DaValueList& in, DaValueList&) {
  DaValue message;
  if (CUserMessagesOrderMap* view = RowView(in, true, message))
    CreateItemNotificationIfVisible(message, *view, "ExtChangeMsg", false, nullptr);
}

void CProfileHandle::MOnSelectItem(DaValueList& in, DaValueList&) {
  DaValue message;
  CUserMessagesOrderMap* view = RowView(in, true, message);
  if (!view) return;
  CProfileGroupItemSelection* selection = m_spGroupItemSelection.Peek();
  CreateItemNotificationIfVisible(message, *view, "ExtSelectMsg", true,
                                  selection && selection->IsActive() ? selection : nullptr);
}

void CProfileHandle::CreateItemNotificationIfVisible(const DaValue& message,
                                                     CUserMessagesOrderMap& view,
                                                     std::string_view function, bool counters,
                                                     CProfileGroupItemSelection* collector) {
  if (!view.GetCollectionState() || !BelongsToSelectedJob(view)) return;
  if (counters && m_spCountersObserver.Peek()) m_spCountersObserver->AddID(view.ViewID());
  const CScrollCollectionBar* bar = view.GetScrollBar().Peek();
  if (!bar || !bar->IsMarked(message)) return;
  if (collector) {
    collector->Collect(view.ViewID());
    return;
  }
  const CID id = ObjectIdOf(message);
  if (!HasPendingError()) NotifyPage(function, {DaValue(view.ViewID()), DaValue(id)});
}
