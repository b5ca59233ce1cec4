// CScrollCollectionBar: the visible page of an ordered message view. The page
// is a run of at most "ItemsPerPage" messages in view order, each carrying the
// view's mark (an entry under the view's ID holding 1), and starts at the
// first visible message, whose index in the view the bar keeps.
#pragma once

#include <cstdint>

#include "framework/containers/CollectionObject.h"
#include "framework/core/StdFunc.h"

class CUserMessagesOrderMap;

class CScrollCollectionBar : public CStdFunc {
  QV_DECLARE_CLASS(CScrollCollectionBar, CStdFunc)
 public:
  // No page: no first visible message, index 0, no new messages noted.
  void Reset();
  // The page's first message; a start that lost its mark or its object
  // restarts the page at the view's first message.
  DaValue GetFirstVisibleItem();
  // Moves the page to start at the index; past the end the page is empty.
  DaValue SetFirstVisibleByIndex(uint64_t index);
  // Before the message at the page's start is removed: the page starts one
  // earlier, or (when allowed and there is none earlier) one later.
  void MoveFirstVisibleToNext(bool mayMoveForward);
  void CreateVisibleStateFrom(const DaValue& message);
  void ClearVisibleStateFrom(const DaValue& message);
  void SetItemVisibleState(const DaValue& message);
  void RemoveItemVisibleState(const DaValue& message);
  // The k-th message met from the position on, empty entries skipped; the
  // first one met counts as 0. The null value when the view ends first.
  DaValue WalkForward(Position position, uint64_t k) const;
  DaValue WalkBackward(Position position, uint64_t k) const;
  static bool IsLiveItem(const DaValue& value);
  bool IsMarked(const DaValue& message) const;

  CWPtr m_OrderMapWPtr;  // the CUserMessagesOrderMap
  DaValue m_DaFirstVisible;
  uint64_t m_nFirstVisibleIndex = 0;
  int32_t m_bNewItemsAdded = 0;

 private:
  CUserMessagesOrderMap* View() const;
  void SetMark(const DaValue& message, const DaValue& mark);
};
