// What the pages and the other parts of the engine ask an item controller:
// its copies per super tree, its winner and action state, and whether it is
// a folder.
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/solution/ChildEntries.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/core/Globals.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"

namespace {

using qv::solution::EntriesOf;

CSyncSuperTreeDoc* SuperTreeOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CSyncSuperTreeDoc>(object);
}

}  // namespace

// Counts the copies that are trees, and among them those whose metadata is present. With two tree
// copies, one of them with metadata, and one copy of another kind, the results are 2 and 1.
// Without a copy list the answer is false and both outputs stay untouched.
bool CSlnDoItemSync::GetConcreteTreeCounts(uint32_t& trees, uint32_t& loaded) {
  const std::vector<CSlnConcreteItems::FolderCopy>* copies = GetConcreteItemsList();
  if (!copies) return false;
  trees = 0;
  loaded = 0;
  for (const CSlnConcreteItems::FolderCopy& entry : *copies) {
    const auto* tree = dynamic_cast<const CSlnConcreteTree*>(CopyOf(entry));
    if (!tree) continue;
    ++trees;
    if (tree->m_MetadataPtr.Peek()) ++loaded;
  }
  return true;
}

// Null covers both a missing copies object and one that has no list yet, so callers must test it.
// The list still belongs to the copies object, so the pointer must not outlive it.
const std::vector<CSlnConcreteItems::FolderCopy>* CSlnDoItemSync::GetConcreteItemsList() const {
  const CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  return copies && copies->HasCopyList() ? &copies->Copies() : nullptr;
}

// Null when the item has no copies object or the value is not an object. A value that is an object
// is used directly as the key of the lookup.
CSlnConcreteItem* CSlnDoItemSync::GetConcreteItemBySuperTree(const DaValue& superTree) const {
  CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  return copies && superTree.IsObject() ? AsConcreteItem(DaValue(copies->GetChildSolution(superTree)))
                                        : nullptr;
}

bool CSlnDoItemSync::GetSyncItemCharacteristicsBySuperTree(
    CSyncSuperTreeDoc* superTree, CTTPtr<CSyncItemBaseCharacteristics>& out) {
  // Cleared first, so that a false answer never leaves the caller with a state from an earlier
  // call.
  out = CTTPtr<CSyncItemBaseCharacteristics>();
  if (!superTree) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetSyncItemCharacteristicsBySuperTree");
    return false;
  }
  CSlnConcreteItem* copy = GetConcreteItemBySuperTree(DaValue::Weak(superTree));
  // A copy on a device that is not ready gives no state. That is an ordinary false answer, whereas
  // a null super tree above is an error.
  if (!HasPendingError() && copy && copy->IsTreeDeviceReady())
    out = copy->m_SyncItemCharacteristicsPtr;
  return out.Peek() != nullptr;
}

// Works like GetSyncItemCharacteristicsBySuperTree, but on the state recorded last time. The
// device need not be ready, so the record can be read for a tree that is away.
bool CSlnDoItemSync::GetLastTimeSyncItemCharacteristicsBySuperTree(
    CSyncSuperTreeDoc* superTree, CTTPtr<CSyncItemBaseCharacteristics>& out) {
  out = CTTPtr<CSyncItemBaseCharacteristics>();
  if (!superTree) {
    QV_GENERAL_ERROR("CSlnDoItemSync::GetLastTimeSyncItemCharacteristicsBySuperTree");
    return false;
  }
  CSlnConcreteItem* copy = GetConcreteItemBySuperTree(DaValue::Weak(superTree));
  if (!HasPendingError() && copy) out = copy->m_LastTimeItemCharacteristicsPtr;
  return out.Peek() != nullptr;
}

bool CSlnDoItemSync::HasDifferentStates() {
  DaValue reference;
  const CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (!copies) return false;
  for (const CSlnConcreteItems::FolderCopy& entry : copies->Copies()) {
    CSlnConcreteItem* copy = CopyOf(entry);
    // Copies on devices that are not ready take no part, so one ready copy alone never makes a
    // difference.
    if (!copy || !copy->IsTreeDeviceReady()) continue;
    if (!reference.IsNotNull()) {
      reference = copy->m_SyncItemCompareID;
      continue;
    }
    // Each later copy is held against the one reference, not against its neighbour: with IDs A, A,
    // B the third copy settles the answer.
    if (!(copy->m_SyncItemCompareID == reference)) return true;
  }
  return false;
}

bool CSlnDoItemSync::IsCanHaveChildren() {
  const CSlnConcreteItems* copies = m_SlnConcreteItemsPtr.Peek();
  if (!copies) return false;
  for (const CSlnConcreteItems::FolderCopy& entry : copies->Copies()) {
    CSlnConcreteItem* copy = CopyOf(entry);
    // The first copy that exists in a ready tree decides for the whole item; later copies are not
    // asked, even if this one says no. Without such a copy the item counts as having no children.
    if (copy && copy->IsExistingAndTreeReady())
      return copy->m_SyncItemCharacteristicsPtr.Peek()->GetCanHaveChildrenState() != 0;
  }
  return false;
}

// An action key is answered as it is, and a winning super tree by its object ID, the kind of ID
// that MAlternativeSelected turns back into a tree. If the weak reference no longer yields a super
// tree, or no winner is set, the answer is NullCID.
CID CSlnDoItemSync::GetWinningActionAsID() const {
  if (m_DaWinner.IsKey()) return m_DaWinner.GetKey();
  if (m_DaWinner.IsWeak())
    if (CSyncSuperTreeDoc* superTree = SuperTreeOf(m_DaWinner))
      return CID(CThreadGlobals::Instance().FuncToID(superTree));
  return NullCID;
}

void CSlnDoItemSync::MGetWinningActionAsID(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(GetWinningActionAsID()));
}

void CSlnDoItemSync::MGetActionState(DaValueList&, DaValueList& out) {
  // Only the exact state kSecondPass counts as in progress. All other states below kSynchronised
  // are reported as ACTION_STATE_INIT, even if the analysis is over.
  const CID state = m_CurrentState >= kSynchronised ? ACTION_STATE_DONE
                    : m_CurrentState == kSecondPass ? ACTION_STATE_IN_PROGRESS
                                                    : ACTION_STATE_INIT;
  out.SetDef(DaValue(state));
}

void CSlnDoItemSync::MGetGeneralItemState(DaValueList&, DaValueList& out) {
  // Exclusion is recognised by the winner's authority, not by the stored item state. That state is
  // left alone here and shows again once the authority changes.
  out.SetDef(m_WinnerAuthority == qv::authority::kExcluded ? DaValue(USIS_SyncItemExcluded)
                                                           : m_DaRecentModificationUSIS);
}

// When no state can be had, the output stays without a value, so callers must allow for a missing
// result.
void CSlnDoItemSync::MGetSyncItemCharacteristicsBySuperTree(DaValueList& in, DaValueList& out) {
  DaValue superTree;
  if (!RequiredDef(in, superTree)) return;
  CTTPtr<CSyncItemBaseCharacteristics> state;
  if (GetSyncItemCharacteristicsBySuperTree(SuperTreeOf(superTree), state))
    out.SetDef(DaValue(state));
}

void CSlnDoItemSync::MGetItemExistenceBySuperTree(DaValueList& in, DaValueList& out) {
  DaValue superTree;
  if (!RequiredDef(in, superTree)) return;
  if (!superTree.IsObject()) {
    QV_GENERAL_ERROR("CSlnDoItemSync::MGetItemExistenceBySuperTree");
    return;
  }
  CTTPtr<CSyncItemBaseCharacteristics> state;
  // The state may be read only after the call succeeded, as it is null otherwise. A tree that is
  // not ready therefore answers 0, just like one where the item is missing.
  const bool exists = GetSyncItemCharacteristicsBySuperTree(SuperTreeOf(superTree), state) &&
                      !state.Peek()->IsMissing();
  out.SetDef(DaValue(exists ? 1 : 0));
}

void CSlnDoItemSync::MIsCanHaveChildren(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(IsCanHaveChildren() ? 1 : 0));
}
