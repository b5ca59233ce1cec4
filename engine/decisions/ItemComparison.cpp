/*
 * Finds out which copies of an item hold the same version, which versions are newest and which
 * folder should win by default. Each copy's state first gets an edge in the session graph, from
 * the session its version built on to the one that brought it, and equal copies get a shared
 * compare ID. CompareTree needs both to be in place: it reads the edges and asks the joined graph
 * whether one version lies in the other's history. OfferToNewestSet builds on its answers, while
 * the default winner is chosen from file times and storage ranks alone.
 */
#include "engine/decisions/ItemComparison.h"

#include <algorithm>
#include <optional>

#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/decisions/DecidedItem.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/metadata/SyncItemBaseCharacteristics.h"
#include "engine/solution/ItemJob.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/Guid.h"
#include "settings/model/AssociationSettings.h"

namespace qv {
namespace {

// Places reported with QV_GENERAL_ERROR; they differ from the function names here, so trace a
// report through its constant.
constexpr const char* kAssignEdge = "AssignGraphEdgeToSyncItem_Functor::operator ()";
constexpr const char* kCompareTree = "CheckIfThisTreeIsBetterAndMore_Functor::CompareTree";
constexpr const char* kNewest = "CheckIfThisTreeIsBetterAndMore_Functor::operator ()";
constexpr const char* kCompareIDs = "CSlnDoItemSync::MCompareItemAndAssignSyncItemCompareID";
constexpr const char* kDefaultWinner = "CSlnDoItemSync::CalculateDefaultWinningSuperTree";
constexpr const char* kDefaultWinnerStep =
    "CSlnDoItemSync::MCheckIfCurItemIsBetterDefaultWinningTreeID";

struct Sessions {
  CID before = NullCID, after = NullCID, lastCheck = NullCID;
};

// Without a state or a location all three keys are null, so callers test the keys and need no
// check for the location.
Sessions SessionsOf(CSyncItemBaseCharacteristics* state) {
  const CLocationOnSyncGraph* location = state ? state->GetSyncGraphLocation() : nullptr;
  if (!location) return {};
  return {location->m_SessionIDBeforeChange, location->m_SessionIDAfterChange,
          location->m_SessionIDLastTimeCheck};
}

// The session of the head of the graph the folder's stored metadata brought;
// the null key without a graph or head.
CID StoredGraphHead(IItemJob& job, CSyncSuperTreeDoc& superTree) {
  const CSyncGraph* graph = job.StoredGraphOf(superTree);
  const CGraphNode* head = graph ? graph->GetHead() : nullptr;
  return head ? head->m_SyncSessionID : NullCID;
}

// A missing state of the nearest parent folder that has a stored state: a
// child of a folder deleted since the last run inherits that deletion.
CSyncItemBaseCharacteristics* InheritedLastState(CSlnConcreteItem& copy) {
  for (CTTPtr<CSlnConcreteItem> parent = copy.GetParentConcreteItem(); parent.Peek();
       parent = parent.Peek()->GetParentConcreteItem()) {
    // The nearest stored ancestor decides and the search goes no higher. If that folder existed at
    // the last run, a child without a record of its own is new, so the answer is null and not a
    // deletion.
    if (CSyncItemBaseCharacteristics* last = parent.Peek()->m_LastTimeItemCharacteristicsPtr.Peek())
      return last->IsMissing() ? last : nullptr;
  }
  return nullptr;
}

CID NewCompareID() {
  const CID id(NewGuid());
  return id;
}

// Whether `target` lies in the history of `start`; nullopt on an error.
std::optional<bool> Reaches(CSyncGraph& graph, CGraphNode* start, CGraphNode* target) {
  const bool reached =
      graph.CanReachSyncGraphNode2(start, target, NewCompareID(), target->LevelOrZero());
  // A failed search must not pass for an unreached target, which CompareTree would report as
  // copies that cannot be compared.
  if (HasPendingError()) return std::nullopt;
  return reached;
}

// Two copies unchanged since the last run that recorded them as one version
// are alike whatever their times say: two storages may keep one moment
// apart, and an earlier run may have compared them more coarsely.
bool StillOneVersion(CSlnConcreteItem& a, CSlnConcreteItem& b) {
  CSyncItemBaseCharacteristics* lastA = LastStateOf(a);
  CSyncItemBaseCharacteristics* lastB = LastStateOf(b);
  // Matching records alone are not enough: each copy must also be proven unchanged against its own
  // record and its own tree's clock. An unsettled time does not count as proof.
  return RecordsOfOneVersion(lastA, lastB) &&
         CompareWithLastRun(lastA, a.m_SyncItemCharacteristicsPtr.Peek(), a.GetTreeClock()) ==
             SinceLastRun::kUnchanged &&
         CompareWithLastRun(lastB, b.m_SyncItemCharacteristicsPtr.Peek(), b.GetTreeClock()) ==
             SinceLastRun::kUnchanged;
}

// A lower rank is preferred, so a tree that carries no rank gets the largest value and loses to
// the others.
uint64_t DefaultWinnerRank(CSlnConcreteItem& copy) {
  const CTTPtr<CSlnConcreteItem> tree = copy.GetConcreteTree();
  const auto* concreteTree = dynamic_cast<const CSlnConcreteTree*>(tree.Peek());
  return concreteTree ? static_cast<uint64_t>(concreteTree->m_nDefaultWinnerRank) : ~0ull;
}

bool HasLiveTree(CSlnConcreteItem* copy) {
  const CTTPtr<CSlnConcreteItem> tree = copy ? copy->GetConcreteTree() : CTTPtr<CSlnConcreteItem>();
  return tree.Peek() && !tree.Peek()->IsDestroyed();
}

}  // namespace

// The copy's own record goes first; only without one can a parent's deletion stand in. Null
// therefore means that the item is new in this folder.
CSyncItemBaseCharacteristics* LastStateOf(CSlnConcreteItem& copy) {
  CSyncItemBaseCharacteristics* last = copy.m_LastTimeItemCharacteristicsPtr.Peek();
  return last ? last : InheritedLastState(copy);
}

int HourOffsetOption(IItemJob& job) {
  CAssociationSettings* settings = job.Settings();
  return settings && settings->daylight_saving_time.Peek()
             ? static_cast<int>(settings->daylight_saving_time.Peek()->IntValue())
             : 0;
}

bool RecordsOfOneVersion(CSyncItemBaseCharacteristics* a, CSyncItemBaseCharacteristics* b) {
  if (IsMissingState(a) || IsMissingState(b)) return false;
  const Sessions x = SessionsOf(a), y = SessionsOf(b);
  // The check for a null session matters: two records without a graph location would otherwise
  // agree on their null keys and pass for one version.
  return !x.after.IsNull() && x.before == y.before && x.after == y.after;
}

// Writes the edge of the current state. A new item runs from BaseSessionID to this session. A
// changed one runs from the session that last saw the old version to this one: a record S1 to S2,
// last checked in S5 and changed in S7, becomes S5 to S7. An unchanged one keeps S1 to S2 and only
// its last check moves to S7. A copy without a current state is left alone.
void AssignGraphEdgeToSyncItem(IItemJob& job, CSlnConcreteItem& copy,
                               CSyncSuperTreeDoc& superTree) {
  CSyncItemBaseCharacteristics* current = copy.m_SyncItemCharacteristicsPtr.Peek();
  if (!current) return;
  CSyncItemBaseCharacteristics* last = LastStateOf(copy);
  const CID session = job.SessionID();
  const Sessions now = SessionsOf(current);
  if (!last) {
    current->InitializeSyncGraphLocation(BaseSessionID, session, now.lastCheck);
    return;
  }
  const Sessions before = SessionsOf(last);
  // A file whose time cannot tell, and which no other copy settled, stays
  // what its metadata says: unchanged.
  const SinceLastRun since = CompareWithLastRun(last, current, copy.GetTreeClock());
  if (since == SinceLastRun::kChanged || since == SinceLastRun::kContentDecides) {
    if (session.IsNull()) {
      QV_GENERAL_ERROR(kAssignEdge);
      return;
    }
    // The last check is the best starting point, as the old version was still in place then. The
    // fallbacks are the session that brought the old version, the head of the folder's stored
    // graph and finally BaseSessionID, so the edge never starts at a null key.
    CID base = before.lastCheck;
    if (base.IsNull() || base == BaseSessionID) base = before.after;
    if (base.IsNull()) {
      base = StoredGraphHead(job, superTree);
      if (HasPendingError()) return;
    }
    if (base.IsNull()) base = BaseSessionID;
    current->InitializeSyncGraphLocation(base, session, now.lastCheck);
    return;
  }
  CSyncGraph* graph = job.GetJoinedGraph();
  if (!QV_CHECK(graph && graph->m_AllNodesMapPtr.Peek())) return;
  // Half an edge cannot be placed in the graph, so an incomplete record is treated like a new
  // item.
  if (before.after.IsNull() || before.before.IsNull()) {
    current->InitializeSyncGraphLocation(BaseSessionID, session, session);
    return;
  }
  // CompareTree can only work with sessions the joined graph knows, so an end that the graph no
  // longer holds is replaced by this session or by BaseSessionID.
  const CID after = graph->FindNode(before.after) ? before.after : session;
  const CID base = graph->FindNode(before.before) ? before.before : BaseSessionID;
  current->InitializeSyncGraphLocation(base, after, session);
}

bool TakeCompareIDWhenEqual(DecidedItem& item, CSyncSuperTreeDoc* other, CSyncSuperTreeDoc* first) {
  CSlnConcreteItem* otherCopy = ConcreteItemIn(item, other);
  CSlnConcreteItem* firstCopy = ConcreteItemIn(item, first);
  const CIPtr<IItemJob> job = item.GetAssocSync();
  if (!otherCopy || !firstCopy || !job.Peek()) {
    QV_GENERAL_ERROR(kCompareIDs);
    return false;
  }
  // Equal characteristics within the step of both storages suffice; failing that, unchanged copies
  // recorded as one version still match.
  if (!IsEqualItemCharacteristics(
          otherCopy->m_SyncItemCharacteristicsPtr.Peek(),
          firstCopy->m_SyncItemCharacteristicsPtr.Peek(), HourOffsetOption(*job.Peek()),
          PairTolerance(otherCopy->GetTreeClock(), firstCopy->GetTreeClock())) &&
      !StillOneVersion(*otherCopy, *firstCopy))
    return false;
  // The first copy's ID must have been assigned before the others are compared with it, as
  // AssignCompareIDs does.
  if (!firstCopy->m_SyncItemCompareID.IsKey()) {
    QV_GENERAL_ERROR(kCompareIDs);
    return false;
  }
  otherCopy->m_SyncItemCompareID = firstCopy->m_SyncItemCompareID;
  return true;
}

// Each round takes the first remaining folder, gives its copy a new ID and removes the folders
// whose copies match it, so the list shrinks until it is empty. Copies are compared with the first
// of their group only: with a tolerance of 2 seconds and times of 0, 1.5 and 3, the second joins
// the first, while the third gets its own ID although it is close to the second. A first copy on a
// device that is not ready gets no ID.
bool AssignCompareIDs(DecidedItem& item) {
  SuperTreeList remaining = CreateSuperTreeMap(item);
  while (!remaining.empty()) {
    const CTTPtr<CSyncSuperTreeDoc> first = remaining.front();
    remaining.erase(remaining.begin());
    CSlnConcreteItem* copy = ConcreteItemIn(item, first.Peek());
    if (copy && copy->IsTreeDeviceReady()) {
      copy->m_SyncItemCompareID = DaValue(NewCompareID());
      std::erase_if(remaining, [&](const CTTPtr<CSyncSuperTreeDoc>& other) {
        return !HasPendingError() && TakeCompareIDWhenEqual(item, other.Peek(), first.Peek());
      });
    }
    if (HasPendingError()) return false;
  }
  return true;
}

// Lists the IDs in the order of their first appearance; more than one means the folders hold
// different versions. With skipNeverExisted, a missing copy whose edge starts at BaseSessionID is
// passed over, while a deletion that built on a known session still counts as a version.
std::vector<CID> DistinctCompareIDs(DecidedItem& item, const SuperTreeList& superTrees,
                                    bool skipNeverExisted) {
  std::vector<CID> ids;
  for (const CTTPtr<CSyncSuperTreeDoc>& superTree : superTrees) {
    CSlnConcreteItem* copy = ConcreteItemIn(item, superTree.Peek());
    if (!copy) {
      QV_GENERAL_ERROR("AddItemCompareIDToMap_Functor::operator ()");
      return ids;
    }
    CSyncItemBaseCharacteristics* state = copy->m_SyncItemCharacteristicsPtr.Peek();
    if (skipNeverExisted &&
        (!state || (state->IsMissing() && SessionsOf(state).before == BaseSessionID)))
      continue;
    const CID id = copy->m_SyncItemCompareID.GetKey();
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

CID CompareTree(IItemJob& job, DecidedItem& item, CSyncSuperTreeDoc* first,
                CSyncSuperTreeDoc* last) {
  CSyncGraph* graph = job.GetJoinedGraph();
  CSlnConcreteItem* firstCopy = ConcreteItemIn(item, first);
  CSlnConcreteItem* lastCopy = ConcreteItemIn(item, last);
  CSyncItemBaseCharacteristics* firstState =
      firstCopy ? firstCopy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  CSyncItemBaseCharacteristics* lastState =
      lastCopy ? lastCopy->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!graph || !graph->m_AllNodesMapPtr.Peek() || !firstState || !lastState) {
    QV_GENERAL_ERROR(kCompareTree);
    return NullCID;
  }
  if (HasPendingError()) return NullCID;
  const Sessions f = SessionsOf(firstState);
  const Sessions g = SessionsOf(lastState);
  // For the same version the answer is that the last is new, so a candidate offered to the newest
  // set does not enter beside its equal.
  if (firstCopy->m_SyncItemCompareID == lastCopy->m_SyncItemCompareID && f.after == g.after &&
      f.before == g.before)
    return CMPRESULT_LastNew;
  CGraphNode* firstBase = graph->FindNode(f.before);
  CGraphNode* firstAfter = graph->FindNode(f.after);
  CGraphNode* lastBase = graph->FindNode(g.before);
  CGraphNode* lastAfter = graph->FindNode(g.after);
  // A session unknown to the joined graph leaves the order open, which keeps both versions.
  if (!firstBase || !firstAfter || !lastBase || !lastAfter) return CMPRESULT_CannotCompare;
  uint64_t firstBaseLevel = 0, lastBaseLevel = 0;
  std::optional<bool> reached;
  // Lower levels are later sessions. If the last version came after the first's base, it cannot
  // lie in that base's history, so only the opposite order remains possible. With a common base at
  // level 5 and changes at levels 1 and 2, each change is later than the other's base: the two
  // were made independently and cannot be compared.
  if (firstBase->GetLevel(firstBaseLevel) && lastAfter->LevelOrZero() < firstBaseLevel) {
    // The last state appeared after the session the first change built on.
    if (lastBase->GetLevel(lastBaseLevel) && firstAfter->LevelOrZero() < lastBaseLevel)
      return CMPRESULT_CannotCompare;
    reached = Reaches(*graph, lastBase, firstAfter);
    if (!reached) return NullCID;
    return *reached ? CMPRESULT_LastNew : CMPRESULT_CannotCompare;
  }
  // The first version is newer when the session it built on already had the last version in its
  // history.
  reached = Reaches(*graph, firstBase, lastAfter);
  if (!reached) return NullCID;
  return *reached ? CMPRESULT_FirstNew : CMPRESULT_CannotCompare;
}

// Keeps the versions that none of the others replaces. A candidate newer than a member takes its
// place, an older or equal one is dropped, and one that cannot be compared stands beside it: {A}
// becomes {B} when B is newer than A, then {B, C} when C is independent of B. More than one member
// can thus mean a conflict.
void OfferToNewestSet(IItemJob& job, DecidedItem& item, CSyncSuperTreeDoc* candidate,
                      SuperTreeList& newest) {
  if (!candidate) {
    QV_GENERAL_ERROR(kNewest);
    return;
  }
  if (newest.empty()) {
    newest.emplace_back(candidate);
    return;
  }
  // Members are collected first and erased after the loop, since erasing would invalidate the
  // iteration. An error on the way also leaves the set untouched.
  std::vector<CSyncSuperTreeDoc*> superseded;
  bool dominated = false;
  for (const CTTPtr<CSyncSuperTreeDoc>& member : newest) {
    if (!member.Peek()) {
      QV_GENERAL_ERROR(kNewest);
      return;
    }
    const CID result = CompareTree(job, item, candidate, member.Peek());
    if (HasPendingError()) return;
    if (result == CMPRESULT_FirstNew)
      superseded.push_back(member.Peek());
    else if (result == CMPRESULT_LastNew)
      dominated = true;
  }
  std::erase_if(newest, [&](const CTTPtr<CSyncSuperTreeDoc>& member) {
    return std::find(superseded.begin(), superseded.end(), member.Peek()) != superseded.end();
  });
  if (!dominated || !superseded.empty()) newest.emplace_back(candidate);
}

// Tests run from strongest to weakest: a present file beats a missing one, then the later time
// wins, then a live copy and tree, then the lower rank. The first candidate is accepted unseen,
// and a missing candidate never displaces it.
bool IsBetterDefaultWinner(DecidedItem& item, CSyncSuperTreeDoc* best,
                           CSyncSuperTreeDoc* candidate) {
  if (!best) return true;
  CSlnConcreteItem* bestCopy = ConcreteItemIn(item, best);
  CSlnConcreteItem* candidateCopy = ConcreteItemIn(item, candidate);
  if (!bestCopy || !candidateCopy) {
    QV_GENERAL_ERROR(kDefaultWinnerStep);
    return false;
  }
  CSyncItemBaseCharacteristics* candidateState = candidateCopy->m_SyncItemCharacteristicsPtr.Peek();
  CSyncItemBaseCharacteristics* bestState = bestCopy->m_SyncItemCharacteristicsPtr.Peek();
  if (IsMissingState(candidateState)) return false;
  if (IsMissingState(bestState)) return true;
  // Later beyond the step both storages keep times in; within it the
  // storages decide, and one without a rank never wins.
  const int later =
      CompareItemFiletimes(*candidateState, *bestState, 0,
                           PairTolerance(candidateCopy->GetTreeClock(), bestCopy->GetTreeClock()));
  if (later != 0) return later > 0;
  if (bestCopy->IsDestroyed()) return true;
  if (!HasLiveTree(candidateCopy)) return false;
  if (!HasLiveTree(bestCopy)) return true;
  // Equal ranks keep the current best, so the earlier folder in the list wins a complete tie.
  return DefaultWinnerRank(*candidateCopy) < DefaultWinnerRank(*bestCopy);
}

// A single pass that carries the best folder so far. Null comes back only with an error reported
// or pending, never as a valid answer of no winner.
CSyncSuperTreeDoc* CalculateDefaultWinningSuperTree(DecidedItem& item,
                                                    const SuperTreeList& candidates) {
  if (candidates.empty()) {
    QV_GENERAL_ERROR(kDefaultWinner);
    return nullptr;
  }
  CSyncSuperTreeDoc* best = nullptr;
  for (const CTTPtr<CSyncSuperTreeDoc>& candidate : candidates) {
    if (IsBetterDefaultWinner(item, best, candidate.Peek())) best = candidate.Peek();
    if (HasPendingError()) return nullptr;
  }
  if (!best) QV_GENERAL_ERROR(kDefaultWinner);
  return best;
}

}  // namespace qv
