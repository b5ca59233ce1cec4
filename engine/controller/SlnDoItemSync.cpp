/*
 * Registers the item controller and its children nodes with the class system, and holds the small
 * links between an item, its job, its parent item and its messages. The job is kept as one weak
 * pointer, which GetAssocSync and ControllerJob query for different interfaces.
 */
#include "engine/controller/SlnDoItemSync.h"

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/solution/SessionStatistics.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "messages/MessageKeys.h"

QV_REGISTER_CLASS(CSlnDoChildrenSync)
QV_REGISTER_MEMBER(CSlnDoChildrenSync, m_TargetStateForChildren, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CSlnDoItemSync)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_DaRecentModificationUSIS, CValueMember, 0)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SlnDoChildrenSyncPtr, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SlnConcreteItemsPtr, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SyncItemMessagePtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnDoItemSync, ButtonPressed)
QV_REGISTER_METHOD(CSlnDoItemSync, GetWinningActionAsID)
QV_REGISTER_METHOD(CSlnDoItemSync, GetActionState)
QV_REGISTER_METHOD(CSlnDoItemSync, GetGeneralItemState)
QV_REGISTER_METHOD(CSlnDoItemSync, GetSyncItemCharacteristicsBySuperTree)
QV_REGISTER_METHOD(CSlnDoItemSync, GetItemExistenceBySuperTree)
QV_REGISTER_METHOD(CSlnDoItemSync, IsCanHaveChildren)
QV_REGISTER_METHOD(CSlnDoItemSync, ToFilename)
QV_REGISTER_METHOD(CSlnDoItemSync, ToPathFromRoot)
QV_REGISTER_CLASS(CSlnDoTrivialChildrenSync)

bool CSlnDoItemSync::IsRootItem() const {
  // The job itself serves as the children node above the root item, so a parent that is a job
  // marks the root.
  return CachedCast<qv::IControllerJob>(Parent()) != nullptr;
}

CSlnConcreteItems* CSlnDoItemSync::Copies() const { return m_SlnConcreteItemsPtr.Peek(); }

CIPtr<qv::IItemJob> CSlnDoItemSync::GetAssocSync() const {
  return CIPtr<qv::IItemJob>(m_SlnDoAssocSyncWPtr.Get());
}

CIPtr<qv::IControllerJob> CSlnDoItemSync::ControllerJob() const {
  return CIPtr<qv::IControllerJob>(m_SlnDoAssocSyncWPtr.Get());
}

// The message takes on the error mark of the item's own message; if that one is gone or unmarked,
// the mark is cleared. The change event fires last, so listeners see all the values.
void CSlnDoItemSync::LinkMessageToItem(CFunc* message) {
  if (!message || message->IsDestroyed()) return;
  const CSPtr hold(message);
  message->LSet(m_SolutionWPtr, DaValue::Weak(this));
  if (m_DaRecentModificationUSIS.IsKey()) message->LSet(ATTR_USIS, m_DaRecentModificationUSIS);
  CFunc* own = m_SyncItemMessagePtr.Get();
  const bool failed = own && !own->IsDestroyed() && own->GetMember(ATTR_ERROR).IsTrue();
  message->LSet(ATTR_ERROR, failed ? DaValue(1) : DaValue());
  Invoke1(message, M_ForceFireEvent, PR_Method, M_OnChange);
}

// The flag and the failure count are updated even when the item has no message. A message already
// marked is left alone, so it does not fire again.
void CSlnDoItemSync::MarkItemMessageError() {
  m_bNoItemError = 0;
  qv::run::CountFailedItem(*this);
  CFunc* own = m_SyncItemMessagePtr.Get();
  if (!own || own->IsDestroyed() || own->GetMember(ATTR_ERROR).IsTrue()) return;
  const CSPtr hold(own);
  own->LSet(ATTR_ERROR, DaValue(1));
  Invoke1(own, M_ForceFireEvent, PR_Method, M_OnChange);
}

// The way up leads through the children node to its owner. The root item gets none, because its
// parent is the job, which has no owner item.
CTTPtr<CSlnDoItemSync> CSlnDoItemSync::GetParentItem() const {
  auto* children = CachedCast<CSlnDoChildrenSync>(Parent());
  return children ? children->GetOwnerItem() : CTTPtr<CSlnDoItemSync>();
}
