/*
 * Registers the synchronisation nodes with their members and methods, and ties nodes, messages and
 * settings to one another. A children node finds its job through the item above it, and the item
 * through its own weak pointer, so either lookup can come back empty. An item's failure mark sits
 * on its own message and is copied from there to messages linked later.
 */
#include "engine/SlnDoChildrenSync.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "platform/Guid.h"

QV_REGISTER_CLASS(CSlnDoChildrenSync)
QV_REGISTER_CLASS(CSlnDoItemSync)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SlnDoAssocSyncWPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_DaRecentModificationUSIS, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SlnDoChildrenSyncPtr, CStrongMember,
                   MEMBER_CHILD_SOLUTION | MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SyncItemMessagePtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CSlnDoTrivialChildrenSync)
QV_REGISTER_CLASS(CSlnDoAssocSync)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_SuperTreesPtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_AssocID, CKeyMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_sGivenName, CStringMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_UserMessagesPtr, CObjectMember<CUserMessages>,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_Settings, CObjectMember<CAssociationSettings>,
                   MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_DaDoingAutoSync, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnDoAssocSync, ButtonPressed)
QV_REGISTER_METHOD(CSlnDoAssocSync, SetUserCommand)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetAssocID)

namespace {

// Null, destroyed and wrongly typed objects all give an empty pointer, so callers need a single
// check.
template <typename T>
CTTPtr<T> LiveAs(CFunc* object) {
  return CTTPtr<T>(object && !object->IsDestroyed() ? dynamic_cast<T*>(object) : nullptr);
}

}  // namespace

CTTPtr<CSlnDoItemSync> CSlnDoChildrenSync::GetParentDoItemSync() {
  return LiveAs<CSlnDoItemSync>(m_ParentSolutionPtr.Get());
}

CTTPtr<CSlnDoAssocSync> CSlnDoChildrenSync::GetAssocSync() {
  const CTTPtr<CSlnDoItemSync> item = GetParentDoItemSync();
  return item.Peek() ? item.Peek()->GetAssocSync() : CTTPtr<CSlnDoAssocSync>();
}

bool CSlnDoItemSync::IsRootItem() const {
  // The cast of a null parent is null, so an item without a parent does not count as a root item.
  return dynamic_cast<CSlnDoAssocSync*>(Parent()) != nullptr;
}

CTTPtr<CSlnDoAssocSync> CSlnDoItemSync::GetAssocSync() const {
  return LiveAs<CSlnDoAssocSync>(m_SlnDoAssocSyncWPtr.Get());
}

void CSlnDoItemSync::LinkMessageToItem(CFunc* message) {
  if (!message || message->IsDestroyed()) return;
  // Keeps the message alive to the end of the method, as observers told below could drop other
  // references to it.
  const CSPtr hold(message);
  message->LSet(m_SolutionWPtr, DaValue::Weak(this));
  // Without a state key the message keeps whatever ATTR_USIS it had.
  if (m_DaRecentModificationUSIS.IsKey()) message->LSet(ATTR_USIS, m_DaRecentModificationUSIS);
  CFunc* own = m_SyncItemMessagePtr.Get();
  const bool failed = own && !own->IsDestroyed() && own->GetMember(ATTR_ERROR).IsTrue();
  // Written in both cases: 1 after a failure, otherwise an empty value that clears an earlier
  // mark. The mark was read before this write, so linking the item's own message keeps it.
  message->LSet(ATTR_ERROR, failed ? DaValue(1) : DaValue());
  // Comes last, so that observers of this event find the item, state and error mark already set.
  Invoke1(message, M_ForceFireEvent, PR_Method, M_OnChange);
}

void CSlnDoItemSync::MarkItemMessageError() {
  // Messages linked earlier do not change here; they pick up the mark when LinkMessageToItem runs
  // for them again.
  CFunc* own = m_SyncItemMessagePtr.Get();
  if (own && !own->IsDestroyed()) own->LSet(ATTR_ERROR, DaValue(1));
}

void CSlnDoAssocSync::PostConstruct() {
  CSlnDoChildrenSync::PostConstruct();
  m_AssocID = CID(qv::NewGuid());
  // Passes in the object m_Settings already holds, to give it this job as its owner.
  SetSettings(m_Settings.GetSafeFuncPtr());
  m_ThreadCriterionPtr = CreateObjectByClassKey(CAssociationThreadCriterion::ClassKey());
}

void CSlnDoAssocSync::AddUserMessage(const CSPtr& message, int32_t) {
  if (!message || message->IsDestroyed()) return;
  if (!m_UserMessagesPtr.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::AddUserMessage");
    return;
  }
  // Done before the pending-error test, so the message learns its job even when it is not added to
  // the list.
  message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(this));
  // The list holds the messages: the nodes that made them may go first.
  if (!HasPendingError()) m_UserMessagesPtr.Peek()->AddUserMessage(message, true);
}

std::string CSlnDoAssocSync::GetAssocName() {
  std::string name;
  if (m_sGivenName && !m_sGivenName->IsDestroyed())
    GetStringObjectText(DaValue(m_sGivenName), name);
  return name;
}

void CSlnDoAssocSync::SetSettings(CAssociationSettings* settings) {
  m_Settings = CTTPtr<CAssociationSettings>(settings);
  // Settings whose owner is still set keep it, even when this job now uses them.
  if (settings && !settings->m_wpOwner.Get()) settings->m_wpOwner.Assign(this);
}

void CSlnDoAssocSync::MGetAssocID(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(m_AssocID));
}

void CSlnDoAssocSync::MSetUserCommand(DaValueList& in, DaValueList&) {
  DaValue command;
  if (!RequiredDef(in, command)) return;
  // The type is tested before GetKey, so a command that is no key is ignored. A stop only sets the
  // flag and returns; repeating it changes nothing.
  if (command.IsKey() && command.GetKey() == COMMAND_STOP) m_bStopping = 1;
}

void CSlnDoAssocSync::MButtonPressed(DaValueList& in, DaValueList&) {
  DaValue button;
  RequiredParameter(in, PR_Button, "PR_Button", button);
}
