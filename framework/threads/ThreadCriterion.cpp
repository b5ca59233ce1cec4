/*
 * Starts a criterion off unbound and without a group, under a fresh identifier.
 */
#include "framework/threads/ThreadCriterion.h"

#include "platform/Guid.h"

void CThreadCriterion::PostConstruct() {
  CStdFunc::PostConstruct();
  m_Identifier = CID(qv::NewGuid());
  m_GroupKey = NullCID;
  m_WorkerKey = NullCID;
}
