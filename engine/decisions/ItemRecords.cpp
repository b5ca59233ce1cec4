#include "engine/decisions/ItemRecords.h"

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/ItemCopies.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "framework/containers/UnivMap.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

namespace qv {
namespace {

// A file's record of the last run, kept for a child this run did not settle:
// if a change right after that run may have kept its time, it says so to
// the runs after, whose own reading of the tree comes later.
void KeepRecord(CSyncItemBaseCharacteristics* state, const TreeClock& clock) {
  if (state && !IsMissingState(state) && !state->GetCanHaveChildrenState() &&
      IsUnsettled(*state, clock, clock.lastReading))
    state->MarkTimeUnsettled();
}

// A digest read in this run stays with the record only where the next run
// may need it: where the file's time cannot tell a change made right after
// this run. Elsewhere it would only weigh the stored state.
void KeepDigestWhereNeeded(CSyncItemBaseCharacteristics& state, const TreeClock& clock) {
  if (state.HasContentDigest() && !IsUnsettled(state, clock, clock.reading))
    state.DropContentDigest();
}

}  // namespace

void UpdateChildrenItemCharacteristicsForTree(DecidedItem& item, CSyncSuperTreeDoc& superTree) {
  if (!superTree.IsTreeReady()) return;
  CSlnConcreteItem* copy = ConcreteItemIn(item, &superTree);
  CSyncItemBaseCharacteristics* state = copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!state || HasPendingError()) return;
  const bool missingEverywhere = IsItemMissingOnAllSuperTrees(item);
  if (HasPendingError()) return;
  if (missingEverywhere) {
    state->SetChildrenMap(CTTPtr<CUnivMap>());
    return;
  }
  // Children that failed in this run, or have no controller, keep their
  // record of the previous run.
  CSyncItemBaseCharacteristics* last = copy->m_LastTimeItemCharacteristicsPtr.Peek();
  const CUnivMap* previous = last ? last->GetChildrenMap() : nullptr;
  const std::vector<CIPtr<DecidedItem>> items =
      item.ChildrenNode() ? ChildItems(item) : std::vector<CIPtr<DecidedItem>>();
  // A file, or a folder that had and has no children: no map to hold them.
  if (items.empty() && (!previous || previous->GetKeyCount() == 0)) {
    state->SetChildrenMap(CTTPtr<CUnivMap>());
    return;
  }
  CTTPtr<CUnivMap> children(CreateObjectByClassKey(CUnivMap::ClassKey()));
  if (!children.Peek()) {
    QV_GENERAL_ERROR("CSlnDoItemSync::UpdateChildrenItemCharacteristicsForTree");
    return;
  }
  for (const CIPtr<DecidedItem>& child : items) {
    if (!child.Peek()) {
      QV_GENERAL_ERROR("CSlnDoItemSync::UpdateChildrenItemCharacteristicsForTree");
      return;
    }
    if (child.Peek()->m_bNoItemError == 1)
      AddItemToMapAndUpdateChildrenItemCharacteristics(*child.Peek(), child.Peek()->ItemKey(),
                                                       superTree, *children.Peek());
    if (HasPendingError()) return;
    // The folder's new record is its own until it is set: a reader meanwhile
    // sees the one before.
    BetweenPieces();
  }
  if (previous) {
    const TreeClock clock = copy->GetTreeClock();
    for (Position at = previous->GetStartPosition(); at;) {
      DaValue key, value;
      previous->GetNextAssoc(at, key, value);
      if (children.Peek()->Lookup(key)) continue;
      KeepRecord(AsCharacteristics(value), clock);
      children.Peek()->LSet(key, value);
    }
  }
  state->SetChildrenMap(children);
}

void AddItemToMapAndUpdateChildrenItemCharacteristics(DecidedItem& child, const CID& key,
                                                      CSyncSuperTreeDoc& superTree,
                                                      CUnivMap& children) {
  CSlnConcreteItem* copy = ConcreteItemIn(child, &superTree);
  CSyncItemBaseCharacteristics* state = copy ? copy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (HasPendingError()) return;
  if (!state && copy) {
    state = copy->m_LastTimeItemCharacteristicsPtr.Peek();
    KeepRecord(state, copy->GetTreeClock());
  } else if (state) {
    KeepDigestWhereNeeded(*state, copy->GetTreeClock());
  }
  if (!state) return;
  if (children.Lookup(DaValue(key))) {
    QV_GENERAL_ERROR("CSlnDoItemSync::AddItemToMapAndUpdateChildrenItemCharacteristics");
    return;
  }
  children.LSet(DaValue(key), DaValue(CSPtr(state)));
  if (!HasPendingError()) UpdateChildrenItemCharacteristicsForTree(child, superTree);
}

}  // namespace qv
