/*
 * Makes the members and methods of the profile's documents reachable by key, and defines the
 * handlers behind those keys. The handlers take their arguments from the incoming value list and
 * write nothing to the outgoing one.
 */
#include "engine/ProfileDocuments.h"

#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "platform/Guid.h"

QV_REGISTER_CLASS(CSyncProfileDoc)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_SelectAssociationCID, CKeyMember, 0)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spSelectGroupName, CStringMember, 0)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spPathCharacteristics, CObjectMember<CUnivMap>,
                   MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CSyncProfileDoc, m_spSyncGroup, CObjectMember<CUnivList>, MEMBER_CREATE_EMPTY)

QV_REGISTER_CLASS(CItemPathCollection)

QV_REGISTER_CLASS(CCollectionAssociation)
QV_REGISTER_METHOD(CCollectionAssociation, OnStatusAttributeChanged)
QV_REGISTER_METHOD(CCollectionAssociation, OnAssocStoped)

namespace {

// Runs once during static initialisation for its side effect; the bool only gives the lambda a
// variable to initialise. Both keys lead to the same handler.
const bool g_itemPathMethods = [] {
  for (const char* key : {"M_CreateFullPath", "M_GetDelimiter"})
    CItemPathCollection::StaticMethodMap().Register(
        CID(key), static_cast<MethodHandler>(&CItemPathCollection::MNotAvailableYet));
  return true;
}();

}  // namespace

CSyncProfileDoc::CSyncProfileDoc() : m_ProfileID(qv::NewGuid()) {}

void CItemPathCollection::MNotAvailableYet(DaValueList&, DaValueList&) {}

void CCollectionAssociation::MOnStatusAttributeChanged(DaValueList& in, DaValueList&) {
  DaValue index, job;
  // PR_Sender is not asked for when the index is missing.
  if (!RequiredDef(in, index)) return;
  RequiredParameter(in, PR_Sender, "PR_Sender", job);
}

void CCollectionAssociation::MOnAssocStoped(DaValueList& in, DaValueList&) {
  DaValue job;
  RequiredParameter(in, PR_Sender, "PR_Sender", job);
}
