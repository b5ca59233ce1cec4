/*
 * Asks the job for the sync graph kept for one folder and reads the session of that graph's head,
 * with null or the null key standing for a missing step.
 */
#include "engine/decisions/StoredGraphs.h"

#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/run/RunKeys.h"
#include "framework/core/Invoke.h"

namespace qv {

CSyncGraph* StoredGraphOf(CSlnDoAssocSync& job, CSyncSuperTreeDoc& superTree) {
  // A job without its run's graphs has no stored graph to offer.
  if (!job.GetMethodMap()->FindInChain(M_GetSyncGraphBySuperTree)) return nullptr;
  const DaValue graph = InvokeGet1(&job, M_GetSyncGraphBySuperTree, DaValue::Weak(&superTree));
  // An object that is no CSyncGraph becomes null here, so callers need one test.
  return dynamic_cast<CSyncGraph*>(graph.GetPtr());
}

CID StoredGraphHead(CSlnDoAssocSync& job, CSyncSuperTreeDoc& superTree) {
  const CSyncGraph* graph = StoredGraphOf(job, superTree);
  const CGraphNode* head = graph ? graph->GetHead() : nullptr;
  return head ? head->m_SyncSessionID : NullCID;
}

}  // namespace qv
