/*
 * Registers the host class with the framework and builds the chain that leads from a job to a
 * concrete tree: job, root controller, tree collection, tree.
 */
#include "tests/engine/OperationTestSupport.h"

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "tests/support/ContainerTestSupport.h"

QV_REGISTER_CLASS(COperationHost)
QV_REGISTER_OPERATION_PARENT(COperationHost)

namespace qv::test {

void AttachTree(CSlnDoAssocSync& job, CSlnConcreteItem& tree) {
  CTTPtr<CSlnDoItemSync> root = MakeNewObject<CSlnDoItemSync>();
  root->m_SlnDoAssocSyncWPtr.Assign(&job);
  job.ActivateChildSolution(DaValue(CID("root")), CSPtr(root.Peek()));
  // Must precede the next step, which reaches the collection through the root's member of this
  // name.
  root->ActivateChildSolution(DaValue(CID("m_SlnConcreteItemsPtr")),
                              CSPtr(MakeNewObject<CSlnConcreteItems>().Peek()));
  root->m_SlnConcreteItemsPtr->ActivateChildSolution(DaValue(CID("tree")), CSPtr(&tree));
}

}  // namespace qv::test
