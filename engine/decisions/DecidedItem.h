// The item as its decisions see it: the state they decide and keep on the
// item (its state key and message, its proper and final winner with their
// authorities, the user's choice, its children's wish to exist per folder,
// its plan and its pending question), and what they ask of the item
// controller that holds it. The item controller derives from it and
// registers these members, so that messages and pages read them by name.
#pragma once

#include <cstdint>

#include "engine/concrete/CopiedItem.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/DaValue.h"
#include "framework/core/FuncPtr.h"

class CSlnBase;
class CSlnItemActions;

namespace qv {

class DecidedItem : public ICopiedItem {
 public:
  CID RecentModificationState() const final { return m_DaRecentModificationUSIS.GetKey(); }
  // The node that holds the item controllers of the item's children; null
  // before the item has one.
  virtual CSlnBase* ChildrenNode() const = 0;
  // Makes that node.
  virtual void AddChildrenSync() = 0;
  // The item of the folder that holds it; none for the root item.
  CIPtr<DecidedItem> ParentItem() const { return CIPtr<DecidedItem>(CopiedParent().Get()); }

  DaValue m_DaRecentModificationUSIS;  // the item's state key ("USIS_...")
  CWPtr m_SyncItemMessagePtr;          // the item's CUserMessage
  // 1 from the start of the item's analysis until an operation on it fails;
  // while it is 0 the item is not synchronised.
  int32_t m_bNoItemError = 0;

  DaValue m_DaProperWinner;  // a weak reference to a super tree, a "WIN_" key or null
  int32_t m_ProperWinnerAuthority = 0;
  DaValue m_DaWinner;  // the final winner, which the plan carries out
  int32_t m_WinnerAuthority = 0;
  DaValue m_DaUserSelectWinningAction;
  int32_t m_UserSelectAuthority = 0;
  // Super tree -> the highest authority with which a child wants the item
  // there, and the child that holds it.
  CTTPtr<CUnivMap> m_SuperTreesChildrenWantToExistPtr;
  CTTPtr<CUnivMap> m_SuperTreesChildrenWantToExistKeepersPtr;
  CTTPtr<CSlnItemActions> m_spSlnItemActions;  // child solution once planned
  CSPtr m_ImportantMessagePtr;                 // the pending warning question
  // 1 when the first planned action is not a deletion, so it runs in the
  // second pass, after the parent's.
  int32_t m_bActionsAfterParent = 0;

 protected:
  ~DecidedItem() = default;
};

}  // namespace qv
