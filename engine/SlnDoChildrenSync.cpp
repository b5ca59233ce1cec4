#include "engine/SlnDoChildrenSync.h"

#include "framework/core/MemberKinds.h"
#include "framework/values/StringObjects.h"
#include "platform/Guid.h"

QV_REGISTER_CLASS(CSlnBase)
QV_REGISTER_MEMBER(CSlnBase, m_ParentSolutionPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CSlnDoItemSync)
QV_REGISTER_MEMBER(CSlnDoItemSync, m_SlnDoAssocSyncWPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CSlnDoChildrenSync)
QV_REGISTER_CLASS(CSlnDoTrivialChildrenSync)
QV_REGISTER_CLASS(CSlnDoAssocSync)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_AssocID, CKeyMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_sGivenName, CStringMember, 0)
QV_REGISTER_MEMBER(CSlnDoAssocSync, m_Settings, CObjectMember<CAssociationSettings>,
                   MEMBER_CREATE_EMPTY)

CTTPtr<CSlnDoItemSync> CSlnDoChildrenSync::GetParentDoItemSync() {
  CFunc* parent = m_ParentSolutionPtr.Get();
  return CTTPtr<CSlnDoItemSync>(
      parent && !parent->IsDestroyed() ? dynamic_cast<CSlnDoItemSync*>(parent) : nullptr);
}

CTTPtr<CSlnDoAssocSync> CSlnDoChildrenSync::GetAssocSync() {
  const CTTPtr<CSlnDoItemSync> item = GetParentDoItemSync();
  if (!item.Peek()) return CTTPtr<CSlnDoAssocSync>();
  CFunc* job = item.Peek()->m_SlnDoAssocSyncWPtr.Get();
  return CTTPtr<CSlnDoAssocSync>(job && !job->IsDestroyed() ? dynamic_cast<CSlnDoAssocSync*>(job)
                                                            : nullptr);
}

void CSlnDoAssocSync::PostConstruct() {
  CSlnDoChildrenSync::PostConstruct();
  m_AssocID = CID(qv::NewGuid());
  SetSettings(m_Settings.GetSafeFuncPtr());
}

std::string CSlnDoAssocSync::GetAssocName() {
  std::string name;
  if (m_sGivenName && !m_sGivenName->IsDestroyed())
    GetStringObjectText(DaValue(m_sGivenName), name);
  return name;
}

void CSlnDoAssocSync::SetSettings(CAssociationSettings* settings) {
  m_Settings = CTTPtr<CAssociationSettings>(settings);
  if (settings && !settings->m_wpOwner.Get()) settings->m_wpOwner.Assign(this);
}
