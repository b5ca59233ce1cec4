/*
 * Registers the group document with its name, state and job IDs as members, and gives a new group
 * its starting state after the base class's construction.
 */
#include "engine/documents/SyncGroupDoc.h"

#include "framework/core/MemberKinds.h"
#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CSyncGroupDoc)
QV_REGISTER_IMPORTABLE_CLASS(CSyncGroupDoc)
QV_REGISTER_MEMBER(CSyncGroupDoc, m_spGroupName, CStringMember, 0)
QV_REGISTER_MEMBER(CSyncGroupDoc, m_nState, CInt32Member, 0)
QV_REGISTER_MEMBER(CSyncGroupDoc, m_spAssociationIDs, CObjectMember<CUnivList>, MEMBER_CREATE_EMPTY)

void CSyncGroupDoc::PostConstruct() {
  CStdFunc::PostConstruct();
  m_nState = kExpanded;
  m_nGroupStatus = 0;
}
