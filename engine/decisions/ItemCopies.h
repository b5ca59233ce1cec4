// What the decisions ask of an item's copies: the copy in each folder (super
// tree) of the job, in the job's order of its folders so that ties go the
// same way in every run, which copies can be compared, and whether the item
// is missing in a folder.
#pragma once

#include <string>
#include <vector>

#include "framework/core/DaValue.h"
#include "framework/core/FuncPtr.h"
#include "storage/SyncPhysicalSystem.h"

class CSlnConcreteItem;
class CSyncItemBaseCharacteristics;
class CSyncSuperTreeDoc;

namespace qv {

class DecidedItem;
class IJobDocument;

struct FolderCopy {
  CTTPtr<CSyncSuperTreeDoc> superTree;
  CTTPtr<CSlnConcreteItem> copy;
};
using FolderCopies = std::vector<FolderCopy>;

// The live super tree a winner or key refers to; null for a fixed key.
CSyncSuperTreeDoc* SuperTreeOf(const DaValue& value);
// The job's super trees, in its order.
std::vector<CTTPtr<CSyncSuperTreeDoc>> JobSuperTrees(const IJobDocument& job);
// The folders a run walks: those whose trees are all ready, in the job's order.
std::vector<CTTPtr<CSyncSuperTreeDoc>> ParticipatingSuperTrees(const IJobDocument& job);

CSlnConcreteItem* ConcreteItemIn(DecidedItem& item, CSyncSuperTreeDoc* superTree);
// Every copy the item has, in the job's order of its folders.
FolderCopies ConcreteItemsInJobOrder(DecidedItem& item);
// The copies that can be compared: with a current state on a present device.
FolderCopies AvailableConcreteItems(DecidedItem& item);
// The folders whose trees are all ready and that hold a copy of the item.
std::vector<CTTPtr<CSyncSuperTreeDoc>> CreateSuperTreeMap(DecidedItem& item);

// A state that is not there at all counts as missing.
bool IsMissingState(CSyncItemBaseCharacteristics* state);
bool IsFolderState(CSyncItemBaseCharacteristics* state);
// Reported when the item has no copy in the folder.
bool IsConcreteItemMissing(DecidedItem& item, CSyncSuperTreeDoc* superTree);
// Whether the item is a folder in the tree.
bool IsConcreteItemFolder(DecidedItem& item, CSyncSuperTreeDoc* superTree);
// Also true when the job has no participating folder.
bool IsItemMissingOnAllSuperTrees(DecidedItem& item);
// The first copy whose tree works on the storage; null when none does.
CSlnConcreteItem* GetConcreteItemByPhysicalSystem(DecidedItem& item, ISyncPhysicalSystem* storage);

// Whether the copies on present devices carry more than one compare ID.
bool HasDifferentStates(DecidedItem& item);
// The item controllers of the item's children, in the children map's order.
std::vector<CIPtr<DecidedItem>> ChildItems(DecidedItem& item);
// The analysis of the item may end: it moves on to 768 and, when its job
// wants more of it, on to its next stage.
void ContinueAfterAnalysis(DecidedItem& item);

// The item's path below the job's folders, "/" for the root item.
std::string ItemFullPath(DecidedItem& item);

}  // namespace qv
