// Comparing one item across the job's folders: where each current state sits
// on the job's joined sync graph, which states are equal (one compare ID per
// group), which of two folders holds the newer state, the set of newest
// folders and the default winner by time and storage rank.
#pragma once

#include <vector>

#include "engine/decisions/ItemCopies.h"
#include "framework/core/CID.h"

namespace qv {

class DecidedItem;
class IItemJob;

using SuperTreeList = std::vector<CTTPtr<CSyncSuperTreeDoc>>;

// The state the last run left for the copy: its own, or the deletion of the
// nearest folder above it that has one; null for a new item.
CSyncItemBaseCharacteristics* LastStateOf(CSlnConcreteItem& copy);
// The job's option that takes an hour's difference of two times for none.
int HourOffsetOption(IItemJob& job);
// Whether two states the last run recorded stand for one version of the item.
bool RecordsOfOneVersion(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b);
// Places the copy's current state on the job's joined graph.
void AssignGraphEdgeToSyncItem(IItemJob& job, CSlnConcreteItem& copy, CSyncSuperTreeDoc& superTree);
// Fresh compare IDs over the item's ready folders: equal states share one.
// False when an error ended it.
bool AssignCompareIDs(DecidedItem& item);
// The compare-ID rule for one pair: `other` takes `first`'s ID when their
// states are equal; true when it did.
bool TakeCompareIDWhenEqual(DecidedItem& item, CSyncSuperTreeDoc* other, CSyncSuperTreeDoc* first);
// The distinct compare IDs of the folders' copies, in order; with
// `skipNeverExisted`, copies without a state and missing states that never
// existed there are left out.
std::vector<CID> DistinctCompareIDs(DecidedItem& item, const SuperTreeList& superTrees,
                                    bool skipNeverExisted);

// CMPRESULT_FirstNew, CMPRESULT_LastNew or CMPRESULT_CannotCompare; the null
// key on an error.
CID CompareTree(IItemJob& job, DecidedItem& item, CSyncSuperTreeDoc* first,
                CSyncSuperTreeDoc* last);
// Offers one more folder to the set of newest ones; an error leaves the set
// as it was.
void OfferToNewestSet(IItemJob& job, DecidedItem& item, CSyncSuperTreeDoc* candidate,
                      SuperTreeList& newest);

// The folder whose state wins by last-write time, then by storage rank, then
// by order; null, reported, on failure.
CSyncSuperTreeDoc* CalculateDefaultWinningSuperTree(DecidedItem& item,
                                                    const SuperTreeList& candidates);
// One step of that search: whether `candidate` takes the place of `best`.
bool IsBetterDefaultWinner(DecidedItem& item, CSyncSuperTreeDoc* best,
                           CSyncSuperTreeDoc* candidate);

}  // namespace qv
