/*
 * Decides when the opening of a run's trees is over and moves each tree on. Each call records its
 * tree if the device is ready, then returns while the device state of some tree is still unknown.
 * The call that finds none unknown checks that at least two folders are ready, sets up the
 * versioning policies and walks every item's trees. Fewer than two end in a refused run.
 */
#include "engine/run/RunSeams.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/documents/JobTrees.h"
#include "engine/run/ItemWalks.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/GeneralError.h"
#include "settings/model/SettingsKeys.h"

namespace qv::run {

void NotifyEverybodyReadyToSynchronize(CSlnDoAssocSync&) {}

}  // namespace qv::run

// The least opening of a run's trees: every tree registers its open session,
// the last one to know its device lets them all go on.
void CSlnDoAssocSync::ContinueTreeCharacteristicPrepare(CSlnConcreteTree& tree) {
  constexpr const char* kPlace = "CSlnDoAssocSync::OpenSessionForTreeCharacteristic";
  if (!m_SuperTreesPtr) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (!m_OpenSessionTreesPtr.Peek())
    m_OpenSessionTreesPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!m_OpenSessionTreesPtr.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The tree is both key and value, so recording it again adds no second entry.
  if (tree.IsTreeDeviceReady())
    m_OpenSessionTreesPtr.Peek()->LSet(DaValue(CSPtr(&tree)), DaValue(CSPtr(&tree)));
  bool waiting = false;
  ForEachTree(*this, [&](CSyncTreeDoc& document) {
    waiting = document.GetDeviceState() == CSyncTreeDoc::kDeviceUnknown;
    return !waiting;
  });
  if (waiting) return;
  if (GetReadySuperTreeCount() < 2) {
    CreateIgnoreSyncActionMessage();
    return;
  }
  if (m_nExpectedItemCount == 0) m_nExpectedItemCount = kEstimateWhilePreparing;
  // The value 3 sets both bits InitializeVersioningPolicy tests: 1 for the change policy and 2 for
  // the delete policy.
  InitializeVersioningPolicy(3);
  qv::run::ForEachChildItem(*this, kPlace, [&](CSlnDoItemSync& item) {
    CSlnConcreteItems* copies = item.m_SlnConcreteItemsPtr.Peek();
    if (!copies) return false;
    return qv::run::ForEachChild<CSlnConcreteTree>(*copies, kPlace, [&](CSlnConcreteTree& each) {
      const CTTPtr<CSyncTreeDoc> document = each.GetTreeDoc();
      if (!document.Peek()) {
        QV_GENERAL_ERROR("CSlnConcreteTree::ContinueTreeCharacteristicPrepare");
        return true;
      }
      // A tree without its device is finished at once; one not yet asked to be prepared goes idle;
      // the others start on their metadata.
      if (document.Peek()->GetDeviceState() != CSyncTreeDoc::kDevicePresent)
        each.FinishPreparing();
      else if (each.TargetState() < CSlnConcreteTree::kPrepared)
        each.SetCurrentState(kIdle);
      else
        each.CheckAndStartPreparingMetadata();
      return !HasPendingError();
    });
  });
}
