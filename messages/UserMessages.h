// CUserMessages: the messages of one job (or another producer) in the order
// they came. It follows each message: a weakly held one leaves with its
// destruction, and the messages' change and selection events reach the
// collection's observers as "M_OnChangeItem" and "M_OnSelectItem". Every
// message added is also logged in the trace list. The ordered views attach to
// a collection through its events. User-interface thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/FuncPtr.h"

class CTraceMessages;
class CUserMessage;

inline constexpr CID M_OnChangeItem("M_OnChangeItem");
inline constexpr CID M_OnSelectItem("M_OnSelectItem");
inline constexpr CID M_OnBeforeRemoveItem("M_OnBeforeRemoveItem");
// Fired on a collection by its owner when it drops a stopped job's results.
inline constexpr CID M_OnClean("M_OnClean");
// Fired by a collection when many of its messages left at once.
inline constexpr CID M_OnAllItemsRemoved("M_OnAllItemsRemoved");

class CUserMessages : public CUnivOrderedMap {
  QV_DECLARE_CLASS(CUserMessages, CUnivOrderedMap)
 public:
  // Appends the message (held strongly, or weakly), follows its events and
  // logs it. A message already there stays where it is but is logged again.
  void AddUserMessage(const CSPtr& message, bool strong);
  // The message leaves the collection and is no longer followed: a change
  // of it later does not bring it back into the views.
  void Withdraw(CFunc* message);
  // The messages `leaves` picks leave, the others staying in their order:
  // a few as by Withdraw, many at once, the observers then hearing
  // "M_OnAllItemsRemoved" once and "M_OnNewItem" of each message that stays.
  void WithdrawIf(const std::function<bool(CUserMessage&)>& leaves);
  void WithdrawAll() {
    WithdrawIf([](CUserMessage&) { return true; });
  }

  // "PR_Sender": the message that fired.
  void MOnBeforeDestruct(DaValueList& in, DaValueList& out);
  void MOnChange(DaValueList& in, DaValueList& out);
  void MOnSelect(DaValueList& in, DaValueList& out);

  // A search walks every message of a job: the collection keeps the
  // positions of its messages in order in one array, so that a walk reads
  // them one after another rather than reaching each list node through the
  // one before. Appends and removals at the end keep the array; any other
  // change leaves it to be made again at the next walk.
  // Brings the array up to date with the list.
  void RefreshPositions();
  // Whether the array holds the list's order as it is now.
  bool PositionsCurrent() const { return !m_bPositionsStale; }
  // The index-th position of the array; null past its end. Only while current.
  Position PositionAt(size_t index) const {
    return index < m_Positions.size() ? m_Positions[index] : nullptr;
  }

 protected:
  void OnItemAdded(Node* node) override;
  void OnItemLeaving(Node* node) override;
  void OnAllRemoved() override;

 private:
  void PassOn(const DaValueList& in, const CID& event);
  void Unfollow(CFunc* message);

  CTTPtr<CTraceMessages> m_TraceMessagesPtr;
  std::vector<Position> m_Positions;
  bool m_bPositionsStale = false;
};

// The main view attached to the object: the view attached last whose order
// generator shows every message (collection flag 128); the null value when
// there is none.
DaValue FindUserMessagesOrderMap(CFunc* object);
