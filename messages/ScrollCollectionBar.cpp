/*
 * Keeps track of the page of messages a view shows by marking the messages themselves, under the
 * view's ID, and remembering the first one with its index. Moving the page clears the marks from
 * the old start, finds the new start by the shortest of the possible walks, and marks a page from
 * there. The marks form one unbroken run in view order, which clearing relies on to know where the
 * page ends. The view is held weakly and looked up anew by each method that needs it, so without a
 * live view there is nothing to mark or walk.
 */
#include "messages/ScrollCollectionBar.h"

#include "framework/errors/GeneralError.h"
#include "messages/MessageItems.h"
#include "messages/UserMessagesOrderMap.h"
#include "settings/model/AppSettingsSource.h"

QV_REGISTER_CLASS(CScrollCollectionBar)

void CScrollCollectionBar::Reset() {
  m_DaFirstVisible.SetNull();
  m_nFirstVisibleIndex = 0;
  m_bNewItemsAdded = 0;
}

CUserMessagesOrderMap* CScrollCollectionBar::View() const {
  // Null when the view is gone or the object is not a CUserMessagesOrderMap; callers must check.
  return dynamic_cast<CUserMessagesOrderMap*>(LiveObjectOf(DaValue(m_OrderMapWPtr)));
}

bool CScrollCollectionBar::IsLiveItem(const DaValue& value) {
  return LiveObjectOf(value) != nullptr;
}

bool CScrollCollectionBar::IsMarked(const DaValue& message) const {
  const CUserMessagesOrderMap* view = View();
  CFunc* held = LiveObjectOf(message);
  return view && held && held->GetMember(DaValue(view->ViewID())).IsTrue();
}

void CScrollCollectionBar::SetMark(const DaValue& message, const DaValue& mark) {
  const CUserMessagesOrderMap* view = View();
  CFunc* held = LiveObjectOf(message);
  // A message without a live object is skipped silently, so callers may pass the null value they
  // get at the end of a view.
  if (view && held) held->LSet(DaValue(view->ViewID()), mark);
}

void CScrollCollectionBar::SetItemVisibleState(const DaValue& message) { SetMark(message, 1); }

void CScrollCollectionBar::RemoveItemVisibleState(const DaValue& message) {
  SetMark(message, DaValue());
}

DaValue CScrollCollectionBar::GetFirstVisibleItem() {
  const bool live = IsLiveItem(m_DaFirstVisible);
  if (!m_bNewItemsAdded || live) {
    // The start is kept only while it is both live and marked. Nothing is marked in this method,
    // so a newly picked start has to be marked by other calls or it is picked again next time.
    if (live && IsMarked(m_DaFirstVisible)) return m_DaFirstVisible;
    Reset();
  }
  const CUserMessagesOrderMap* view = View();
  m_DaFirstVisible = view ? view->FirstItem() : DaValue();
  return m_DaFirstVisible;
}

void CScrollCollectionBar::CreateVisibleStateFrom(const DaValue& message) {
  const CTTPtr<CAppSettings> settings = GetAppSettings(false);
  if (!settings.Peek() || !settings.Peek()->ItemsPerPage.Peek()) {
    QV_GENERAL_ERROR("CScrollCollectionBar::CreateVisibleStateFrom");
    return;
  }
  const int64_t pageSize = settings.Peek()->ItemsPerPage.Peek()->IntValue();
  const CUserMessagesOrderMap* view = View();
  Position position = view ? view->PositionOf(message) : nullptr;
  // GetNextValue hands out the current entry and moves the position on, so the loop ends at the
  // page size or at the view's end, whichever comes first.
  for (int64_t marked = 0; position && marked < pageSize; ++marked)
    SetItemVisibleState(view->GetNextValue(position));
}

void CScrollCollectionBar::ClearVisibleStateFrom(const DaValue& message) {
  const CUserMessagesOrderMap* view = View();
  for (Position position = view ? view->PositionOf(message) : nullptr; position;) {
    const DaValue current = view->GetNextValue(position);
    // The first unmarked message is the end of the page. A gap in the marks would leave those
    // behind it in place.
    if (!IsMarked(current)) return;
    RemoveItemVisibleState(current);
  }
}

DaValue CScrollCollectionBar::WalkForward(Position position, uint64_t k) const {
  const CUserMessagesOrderMap* view = View();
  for (uint64_t met = 0; view && position;) {
    const DaValue& value = view->GetNextValue(position);
    if (!value.IsNotNull()) continue;
    // The count is compared before it grows: for k = 2 over A, an empty entry, B, C, the result is
    // C.
    if (met++ == k) return value;
  }
  return DaValue();
}

DaValue CScrollCollectionBar::WalkBackward(Position position, uint64_t k) const {
  const CUserMessagesOrderMap* view = View();
  for (uint64_t met = 0; view && position;) {
    const DaValue& value = view->GetPrevValue(position);
    if (!value.IsNotNull()) continue;
    if (met++ == k) return value;
  }
  return DaValue();
}

DaValue CScrollCollectionBar::SetFirstVisibleByIndex(uint64_t index) {
  // The same index changes no marks; right after Reset, index 0 therefore gives the null value.
  if (index == m_nFirstVisibleIndex) return m_DaFirstVisible;
  // Must run while m_DaFirstVisible is still the old start, since the old marks are found from it.
  ClearVisibleStateFrom(m_DaFirstVisible);
  const CUserMessagesOrderMap* view = View();
  if (!view) return DaValue();
  const Position start = view->PositionOf(m_DaFirstVisible);
  DaValue first;
  if (index < m_nFirstVisibleIndex) {
    const uint64_t back = m_nFirstVisibleIndex - index;
    // Takes the shorter way: from start 100, index 30 is reached by 30 steps from the front, index
    // 80 by 20 steps back from the start.
    first = index < back ? WalkForward(view->GetFirstPosition(), index) : WalkBackward(start, back);
  } else {
    // With 1000 messages and start 100, index 950 is 850 ahead but 50 from the end, so it is
    // walked back from the last message with k = 49 (999 - 49 = 950).
    const uint64_t ahead = index - m_nFirstVisibleIndex;
    const uint64_t count = static_cast<uint64_t>(view->GetCount());
    const uint64_t fromEnd = count - index;  // wraps past the end, so it walks ahead then
    if (fromEnd < ahead)
      first = WalkBackward(view->GetLastPosition(), index == count ? 0 : fromEnd - 1);
    else
      first = WalkForward(start, ahead);
  }
  m_DaFirstVisible = first;
  m_nFirstVisibleIndex = index;
  CreateVisibleStateFrom(first);
  return first;
}

void CScrollCollectionBar::MoveFirstVisibleToNext(bool mayMoveForward) {
  const CUserMessagesOrderMap* view = View();
  if (!view) return;
  // With a page of ten at index 10, message 9 is marked and the index becomes 9; once the old
  // start is removed, ten marked messages remain.
  DaValue start = view->ItemBefore(m_DaFirstVisible);
  if (start.IsNotNull()) {
    SetItemVisibleState(start);
    if (m_nFirstVisibleIndex > 0) --m_nFirstVisibleIndex;
  } else {
    if (!mayMoveForward) return;
    // The index stays as it is here, because the removal moves the following message into the old
    // start's place.
    start = view->ItemAfter(m_DaFirstVisible);
    // The page keeps its size: the first message past it joins.
    if (start.IsNotNull()) SetItemVisibleState(view->GetFirstHiddenItemFrom(start));
  }
  m_DaFirstVisible = start;
  if (!IsLiveItem(m_DaFirstVisible)) {
    m_DaFirstVisible.SetNull();
    m_bNewItemsAdded = 0;
  }
}
