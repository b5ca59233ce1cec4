// The item controller's registered methods of its decisions, and the members
// that hold them.
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/ControllerJob.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/decisions/ItemComparison.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/decisions/SlnItemActions.h"
#include "engine/decisions/Warnings.h"
#include "engine/decisions/WinnerDecision.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/SlnOperations.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/StdObjReference.h"
#include "framework/values/StringObjects.h"

QV_REGISTER_MEMBER(CSlnDoItemSync, m_DaProperWinner, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_ProperWinnerAuthority, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_DaWinner, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_WinnerAuthority, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_DaUserSelectWinningAction, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_UserSelectAuthority, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SuperTreesChildrenWantToExistPtr, CStrongMember,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SuperTreesChildrenWantToExistKeepersPtr, CStrongMember,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_spSlnItemActions, CStrongMember,
                   MEMBER_CHILD_SOLUTION | MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnDoItemSync, CompareItemAndAssignSyncItemCompareID)
QV_REGISTER_METHOD(CSlnDoItemSync, CheckIfCurItemIsBetterDefaultWinningTreeID)
QV_REGISTER_METHOD(CSlnDoItemSync, AlternativeSelected)
QV_REGISTER_METHOD(CSlnDoItemSync, GetActionDoneUserStrBySuperTree)
QV_REGISTER_METHOD(CSlnDoItemSync, GetLinkID)
QV_REGISTER_METHOD(CSlnDoItemSync, GetItemCollection)
QV_REGISTER_METHOD(CSlnDoItemSync, AddKeyToTreeAlternatives)
QV_REGISTER_METHOD(CSlnDoItemSync, GetAvailableItemForSynchronization)

namespace {

constexpr CID kTreeAlternatives("MM_TreeAlternatives");

// Compares object identity with the job's own super trees. Null and a tree that is not ready are
// refused before the list is read.
bool IsReadyFolderOf(qv::IItemJob& job, CSyncSuperTreeDoc* superTree) {
  if (!superTree || !superTree->IsTreeReady()) return false;
  for (const CTTPtr<CSyncSuperTreeDoc>& own : qv::JobSuperTrees(job))
    if (own.Peek() == superTree) return true;
  return false;
}

}  // namespace

// Compares this item's copy in PR_Item with the one in PR_SuperTreeToCompare. PR_FlagRemove is set
// only when TakeCompareIDWhenEqual answers true; otherwise the output list stays as it came.
void CSlnDoItemSync::MCompareItemAndAssignSyncItemCompareID(DaValueList& in, DaValueList& out) {
  DaValue other, first;
  if (!RequiredParameter(in, PR_Item, "PR_Item", other) ||
      !RequiredParameter(in, PR_SuperTreeToCompare, "PR_SuperTreeToCompare", first))
    return;
  if (qv::TakeCompareIDWhenEqual(*this, qv::SuperTreeOf(other), qv::SuperTreeOf(first)))
    out.SetByKey(PR_FlagRemove, DaValue(1));
}

// One step of a search for the best tree: the holder carries the best candidate from call to call,
// and each call may replace it with PR_Key. The result is therefore read from the holder, not from
// the output list.
void CSlnDoItemSync::MCheckIfCurItemIsBetterDefaultWinningTreeID(DaValueList& in, DaValueList&) {
  DaValue candidate, holderValue;
  if (!RequiredParameter(in, PR_Key, "PR_Key", candidate) ||
      !RequiredParameter(in, PR_BestItemRef, "PR_BestItemRef", holderValue))
    return;
  auto* holder = dynamic_cast<CStdObjReference*>(holderValue.GetPtr());
  if (!holder) {
    QV_GENERAL_ERROR("CSlnDoItemSync::MCheckIfCurItemIsBetterDefaultWinningTreeID");
    return;
  }
  const DaValue best = CStdObjReference::GetReference(holder);
  // An empty holder takes the candidate without a comparison.
  if (best.IsNotNull() &&
      !qv::IsBetterDefaultWinner(*this, qv::SuperTreeOf(best), qv::SuperTreeOf(candidate)))
    return;
  // A comparison that left an error pending must not change the best so far.
  if (!HasPendingError()) CStdObjReference::SetReference(holder, candidate);
}

// Records the user's choice, gives it a rank, and decides the item again. If a question was
// holding the item, the choice also answers it, and the item goes on from there. A refused choice
// returns before any member is changed, so the earlier choice and its rank stay in force.
void CSlnDoItemSync::MAlternativeSelected(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CSlnDoItemSync::MAlternativeSelected";
  DaValue choice;
  if (!RequiredDef(in, choice)) return;
  const CIPtr<qv::IControllerJob> job = ControllerJob();
  if (!choice.IsKey() || !job.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const CID key = choice.GetKey();
  // These three keys name an action rather than a folder, so they are stored as they are, with no
  // lookup by ID.
  if (key == WIN_NO_SYNC || key == WIN_HIDE || key == WIN_REMOVE_ALL) {
    m_DaUserSelectWinningAction = choice;
  } else {
    // Only a ready folder of this very job can be chosen: an ID from a page
    // never makes another object or another job's folder the winner.
    const CWPtr found = CThreadGlobals::Instance().IDToFunc(key.Bytes());
    CSyncSuperTreeDoc* superTree = qv::SuperTreeOf(DaValue(found));
    if (!IsReadyFolderOf(*job.Peek(), superTree)) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    // The choice refers to the super tree weakly, so the item does not keep that tree alive.
    m_DaUserSelectWinningAction = DaValue::Weak(superTree);
  }
  // A reference into the job, so the assignment below moves the number on for all its items. A
  // last value outside the range of user choices restarts at kLowestUserChoice; if the last value
  // is kLowestUserChoice, the next choice gets one more.
  uint32_t& lastAuthority = job.Peek()->LastCommandAuthority();
  const auto last = static_cast<int32_t>(lastAuthority);
  const int32_t next =
      last >= qv::authority::kLowestUserChoice && last <= qv::authority::kHighestUserChoice
          ? last + 1
          : qv::authority::kLowestUserChoice;
  lastAuthority = static_cast<uint32_t>(next);
  m_UserSelectAuthority = next;
  // Holds the item until the method returns, since the calls below may drop other references to
  // it.
  const CSPtr self(this);
  // The choice and its authority must both be set by now, because the decision reads them from the
  // item.
  qv::RecalculateProperWinnerAndUpdate(*this);
  // Without a pending question nothing was held up, and the new decision is enough. Otherwise the
  // question has to go before the item continues.
  if (!m_ImportantMessagePtr) return;
  qv::ClearImportantMessage(*this);
  qv::ContinueAfterAnalysis(*this);
}

// The output stays without a value when the item has no plan, or when the plan holds no action for
// the given tree.
void CSlnDoItemSync::MGetActionDoneUserStrBySuperTree(DaValueList& in, DaValueList& out) {
  DaValue superTree;
  if (!RequiredDef(in, superTree)) return;
  CSlnItemActions* plan = m_spSlnItemActions.Peek();
  if (CSlnSystemOperation* action = plan ? plan->ActionFor(qv::SuperTreeOf(superTree)) : nullptr)
    out.SetDef(DaValue(NewStringObject(action->GetStatusText())));
}

// The ID is that of the pending question's message object; NullCID tells the caller that no
// question is waiting.
void CSlnDoItemSync::MGetLinkID(DaValueList&, DaValueList& out) {
  out.SetDef(m_ImportantMessagePtr
                 ? DaValue(CID(CThreadGlobals::Instance().FuncToID(m_ImportantMessagePtr.Get())))
                 : DaValue(NullCID));
}

// Builds the chain of items from just below the root down to this one, tied to the super tree
// given. For an item B in folder A below the root, the collection holds A, then B.
void CSlnDoItemSync::MGetItemCollection(DaValueList& in, DaValueList& out) {
  constexpr const char* kPlace = "CSlnDoItemSync::MGetItemCollection";
  const DaValue* superTree = in.FindByKey(PR_Def);
  CTTPtr<CItemPathCollection> path(superTree && superTree->IsObject()
                                       ? CreateObjectByClassKey(CItemPathCollection::ClassKey())
                                       : CSPtr());
  // Also the way out when the parameter is missing or is no object, since no collection is created
  // then. Past this test superTree cannot be null.
  if (!path.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  path.Peek()->m_SuperTreeWPtr.Assign(superTree->GetPtr());
  for (CTTPtr<CSlnDoItemSync> at(this); at.Peek();) {
    // The walk goes upwards, so each ancestor is put in front to leave the list in top-down order.
    path.Peek()->AddHead(DaValue(CSPtr(at.Peek())));
    at = at.Peek()->GetParentItem();
    // The next item has no parent and so is the root, which is left out. Called on the root
    // itself, the loop ends on a null parent instead, and the root is the sole entry.
    if (at.Peek() && !at.Peek()->GetParentItem().Peek()) break;
  }
  out.SetDef(DaValue(CSPtr(path.Peek())));
}

// No list of alternatives exists on the item: the call ends with the
// framework's error for a missing object.
void CSlnDoItemSync::MAddKeyToTreeAlternatives(DaValueList& in, DaValueList&) {
  DaValue key;
  if (!RequiredParameter(in, PR_Key, "PR_Key", key)) return;
  Invoke1(GetMember(DaValue(kTreeAlternatives)).GetPtr(), M_AddTail, PR_Def, key);
}

// Answers 1 only if m_bNoItemError is 1 and at least two copies are available, as one copy alone
// has no counterpart. Otherwise the answer is 0, also when the item has no copies object.
void CSlnDoItemSync::MGetAvailableItemForSynchronization(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_bNoItemError == 1 && m_SlnConcreteItemsPtr.Peek() &&
                             qv::AvailableConcreteItems(*this).size() >= 2
                         ? 1
                         : 0));
}
