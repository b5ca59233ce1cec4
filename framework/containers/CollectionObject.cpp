/*
 * Counts the walks running on a container, through tokens that also keep it alive, and sets an
 * object's members from a stored map. The count m_nWalks is what lists test before they remove
 * items.
 */
#include "framework/containers/CollectionObject.h"

#include "framework/containers/UnivMap.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"

void CWalkToken::Release() {
  if (!m_pCounter) return;
  // The counter lies inside the container, so it is lowered first; dropping the reference may
  // destroy the container.
  QV_CHECK(--*m_pCounter >= 0);
  m_pCounter = nullptr;
  m_pContainer.Release();
}

int CCollectionObject::TakeWalkToken(CWalkToken& token) {
  token.Release();
  token.m_pContainer = CSPtr(this);
  token.m_pCounter = &m_nWalks;
  ++m_nWalks;
  return 1;
}

void CCollectionObject::EndWalk() { QV_CHECK(--m_nWalks >= 0); }

int CCollectionObject::SetMembersFromMap(const DaValue& members, const char* place) {
  auto* map = dynamic_cast<CUnivMap*>(members.GetPtr());
  if (!map) {
    QV_GENERAL_ERROR(place);
    return 0;
  }
  CWalkToken walk;
  map->TakeWalkToken(walk);
  DaValue key, value;
  for (Position position = map->GetStartPosition(); position;) {
    map->GetNextAssoc(position, key, value);
    if (!key.IsKey()) {
      QV_GENERAL_ERROR(place);
      return 0;
    }
    // Keys without a descriptor are passed over; members set before a bad key keep their new
    // values.
    if (const CMemberDescriptor* member = FindMemberDescriptor(GetMemberTable(), key.GetKey()))
      member->Set(this, value);
  }
  return 1;
}
