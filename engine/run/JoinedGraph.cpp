// The joined sync graph of a job's run: made when its session begins, every
// tree's stored graph merged in as the tree finishes preparing, and pruned
// once at finalisation to what the stored states still need.
#include <algorithm>
#include <vector>

#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/metadata/Metadata.h"
#include "engine/metadata/SyncGraph.h"
#include "engine/run/GraphKeys.h"
#include "engine/run/ItemWalks.h"
#include "engine/run/RunKeys.h"
#include "engine/tree/ConcreteTree.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/Invoke.h"
#include "framework/core/RequiredParameter.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "platform/Guid.h"

// Invoke and the map walks below reach these handlers by their M_ keys, not by a direct call.
QV_REGISTER_METHOD(CSlnDoAssocSync, AddEdgeToJoinedGraph)
QV_REGISTER_METHOD(CSlnDoAssocSync, AddSyncItemEdgesInUseToMap)
QV_REGISTER_METHOD(CSlnDoAssocSync, CleanUpSingleNodeEdges)
QV_REGISTER_METHOD(CSlnDoAssocSync, CleanUpSingleEdge)
QV_REGISTER_METHOD(CSlnDoAssocSync, CleanUpSingleNode)
QV_REGISTER_METHOD(CSlnDoAssocSync, GetSyncGraphBySuperTree)

namespace {

// Stored graphs keep at most this many nodes that could go.
constexpr size_t kMostRemovableNodes = 32;
// Nodes deeper than this go even while stored states use them.
constexpr uint64_t kDeepestKeptLevel = 128;

// The parameter, or false with the General Error "<name> is not supplied".
bool Supplied(const DaValueList& in, const CID& key, const char* name, DaValue& value) {
  value = in.LookupByKey(key);
  if (value.IsNotNull()) return true;
  AddGeneralError((std::string(name) + " is not supplied").c_str());
  return false;
}

CGraphNode* NodeOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CGraphNode>(object);
}

// The earlier of two clean-up counts stays: the node was out of use at the
// fewer clean-ups; a count beats an ID or no value.
void MergeCleanUpValue(CGraphNode& joined, const CGraphNode& stored) {
  // Joined 5 and stored 3 give 3; joined 3 and stored 5 stay 3; a joined ID and stored 5 give 5.
  // When neither is a count, the stored value replaces the joined one. The comparison is unsigned,
  // so a negative count would rank as a very large one.
  const DaValue& own = joined.m_DaCleanUpHelper;
  const DaValue& other = stored.m_DaCleanUpHelper;
  if (own.IsInteger() && (!other.IsInteger() || static_cast<uint64_t>(other.GetInt()) >=
                                                    static_cast<uint64_t>(own.GetInt())))
    return;
  joined.m_DaCleanUpHelper = other;
}

// The map serves as a set: the key is the session and the value a mere placeholder. Null IDs stay
// out, and entering a session twice changes nothing.
void EnterSession(CUnivMap& map, const CID& session) {
  if (!session.IsNull()) map.LSet(DaValue(session), DaValue(NullCID));
}

// The sessions of the state and of every stored state below it.
void AddSyncNodesInUseToMap(CSyncItemBaseCharacteristics& state, CUnivMap& used) {
  if (const CLocationOnSyncGraph* location = state.GetSyncGraphLocation()) {
    EnterSession(used, location->m_SessionIDAfterChange);
    EnterSession(used, location->m_SessionIDBeforeChange);
    EnterSession(used, location->m_SessionIDLastTimeCheck);
  }
  // A state without a location still has its children visited, as they may name sessions of their
  // own.
  const CUnivMap* children = state.GetChildrenMap();
  if (!children) return;
  DaValue key, value;
  for (Position at = children->GetStartPosition(); at;) {
    children->GetNextAssoc(at, key, value);
    auto* child = dynamic_cast<CSyncItemBaseCharacteristics*>(value.GetPtr());
    if (!child) {
      QV_GENERAL_ERROR("CSlnDoAssocSync::AddSyncNodesInUseToMap");
      return;
    }
    AddSyncNodesInUseToMap(*child, used);
    // Tested after each child, so that an error deep in the states also ends the loops of the
    // callers above it.
    if (HasPendingError()) return;
  }
}

CTTPtr<CUnivMap> NewMap() { return CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey())); }

}  // namespace

// Null between sessions, because EndSession releases the graph; callers have to test for it.
CSyncGraph* CSlnDoAssocSync::GetJoinedGraph() {
  return dynamic_cast<CSyncGraph*>(m_GraphPtr.Get());
}

// Makes the smallest graph a run can have: the new session as head with one edge to the base
// session. BeginSession must have set m_CurSessionID before, since the head takes it as its ID.
void CSlnDoAssocSync::CreateJoinedGraph() {
  m_GraphPtr = CreateObjectByClassKey(CSyncGraph::ClassKey());
  CSyncGraph* graph = GetJoinedGraph();
  const CTTPtr<CGraphNode> head = NewGraphNode(m_CurSessionID);
  if (HasPendingError()) return;
  if (!graph || !head.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CreateJoinedGraph");
    return;
  }
  graph->SetHead(head.Peek());
  graph->AddNodeToAllGraphNodesMap(head.Peek());
  if (!HasPendingError()) graph->AddGraphEdge(m_CurSessionID, BaseSessionID);
  // Levels come with each tree's merge; a run whose trees bring no graph
  // needs them all the same when it cleans up.
  if (!HasPendingError()) graph->RecalculateNodeLevels();
}

// Copies a stored graph below the joined head by a recursive walk that begins as if the joined
// head had an edge to the stored one. With joined head J and a stored chain S2 to S1, it adds the
// edge J to S2 and then S2 to S1.
void CSlnDoAssocSync::MergeSingleGraph(CSyncGraph& stored) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MergeSingleGraph";
  if (m_CurSessionID.IsNull()) return;
  CSyncGraph* joined = GetJoinedGraph();
  if (!stored.GetHead() || !joined || !joined->GetHead()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The colour marks the stored nodes this merge has been to. Being new for each merge, it matches
  // no mark left by an earlier one, so old marks need no clearing.
  const CID colour(qv::NewGuid());
  if (colour.IsNull()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // The same parameters as an edge walk hands over, with the earlier session as key and its node
  // as value, so the first step and the recursive ones share one handler.
  DaValueList in{PR_Key,
                 DaValue(stored.GetHead()->m_SyncSessionID),
                 PR_Value,
                 DaValue(CSPtr(stored.GetHead())),
                 PR_SessionIDStart,
                 DaValue(joined->GetHead()->m_SyncSessionID),
                 PR_Color,
                 DaValue(colour),
                 M_AddEdgeToJoinedGraph};
  DaValueList out;
  Invoke(this, in, out);
}

// Adds one edge to the joined graph, then walks the stored node's own edges with itself as
// callback, which makes the copy depth first.
void CSlnDoAssocSync::MAddEdgeToJoinedGraph(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MAddEdgeToJoinedGraph";
  DaValue earlierValue, nodeValue, laterValue, colourValue;
  if (!Supplied(in, PR_Key, "PR_Key", earlierValue) ||
      !Supplied(in, PR_Value, "PR_Value", nodeValue) ||
      !Supplied(in, PR_SessionIDStart, "PR_SessionIDStart", laterValue) ||
      !Supplied(in, PR_Color, "PR_Color", colourValue))
    return;
  CGraphNode* stored = NodeOf(nodeValue);
  CSyncGraph* joined = GetJoinedGraph();
  if (!stored || !joined) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  const CID earlier = earlierValue.GetKey();
  const CID colour = colourValue.GetKey();
  // Every edge is copied, also the second one into a node reached before:
  // a diamond's other path is history the item states are compared by.
  joined->AddGraphEdge(laterValue.GetKey(), earlier);
  // In a diamond where B and C both lead to D, D is reached twice: both edges are copied, but D's
  // own edges are followed only the first time. The colour is set before the descent, so a stored
  // node is descended into once per merge.
  if (HasPendingError() || stored->m_IDColor == colour) return;
  stored->m_IDColor = colour;
  // AddGraphEdge is relied on to have made the node if the joined graph did not know the session
  // yet; its absence is an internal error.
  CGraphNode* node = joined->FindNode(earlier);
  if (!node) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  MergeCleanUpValue(*node, *stored);
  CGraphEdges* edges = stored->Edges();
  if (!edges) return;
  // This node becomes the later session of the next edges; PR_Key and PR_Value are filled in by
  // the walk for each edge.
  DaValueList walk{PR_CallbackFunc,   DaValue(CSPtr(this)),
                   PR_Method,         DaValue(M_AddEdgeToJoinedGraph),
                   PR_SessionIDStart, DaValue(stored->m_SyncSessionID),
                   PR_Color,          DaValue(colour),
                   M_IterateKeys};
  DaValueList out;
  Invoke(edges, walk, out);
}

// Works in a fixed order: collect the edges the item states use, drop superfluous edges, update
// the clean-up counts, then remove nodes beyond the limit. The edges in use must be complete
// before the edge pass, because that pass spares only what it finds in the map.
void CSlnDoAssocSync::CleanUpJoinedGraph() {
  constexpr const char* kPlace = "CSlnDoAssocSync::CleanUpJoinedGraph";
  CSyncGraph* joined = GetJoinedGraph();
  if (!joined) return;
  const CTTPtr<CUnivMap> edgesInUse = NewMap();
  const CTTPtr<CUnivMap> all = joined->GetAllNodesMap();
  CGraphNode* head = joined->GetHead();
  if (!edgesInUse.Peek() || !all.Peek() || !head) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Calls the given method of this job for the entries of `map`, handing each call the shared set
  // of edges in use; false once an error is pending.
  auto walk = [&](CFunc* map, const CID& method) {
    DaValueList in{PR_CallbackFunc, DaValue(CSPtr(this)), PR_Method,
                   DaValue(method), PR_EdgesInUseMap,     DaValue(CSPtr(edgesInUse.Peek())),
                   M_IterateKeys};
    DaValueList out;
    Invoke(map, in, out);
    return !HasPendingError();
  };
  // Without a children map the set of edges in use stays empty and the clean-up goes on.
  if (const CSPtr items = GetChildSolutionsMap();
      items && !walk(items.Get(), M_AddSyncItemEdgesInUseToMap))
    return;
  if (!walk(all.Peek(), M_CleanUpSingleNodeEdges)) return;
  const CID sum = CalculateParticipatingMetadataIDSum();
  if (HasPendingError()) return;
  // The head carries the sum of the metadata IDs instead of a count, which also exempts it from
  // the counting below.
  head->m_DaCleanUpHelper = DaValue(sum);
  const CTTPtr<CUnivMap> used = CollectSyncNodesInUseToMap();
  if (!used.Peek()) return;

  // The references held here keep the nodes alive while they are being marked, sorted and removed
  // from the graph.
  std::vector<CSPtr> nodes;
  DaValue key, value;
  for (Position at = all.Peek()->GetStartPosition(); at;) {
    all.Peek()->GetNextAssoc(at, key, value);
    CGraphNode* node = NodeOf(value);
    if (!node) {
      QV_GENERAL_ERROR(kPlace);
      return;
    }
    nodes.emplace_back(node);
  }
  // The pointer is tested, not the value behind it, which is a null ID for the sessions entered.
  auto inUse = [&](const CGraphNode& node) {
    return used.Peek()->Lookup(DaValue(node.m_SyncSessionID)) != nullptr;
  };
  const DaValue headMark(sum);
  for (const CSPtr& held : nodes) {
    auto& node = static_cast<CGraphNode&>(*held.Get());
    DaValue& mark = node.m_DaCleanUpHelper;
    if (mark.IsKeyEqual(headMark)) continue;
    // A node in use loses its count, so its age starts afresh; one out of use at count 2 goes to
    // 3. The sum is taken unsigned, where wrapping is defined, unlike signed overflow.
    if (inUse(node))
      mark = DaValue();
    else
      mark = DaValue(static_cast<int64_t>(static_cast<uint64_t>(mark.GetInt()) + 1));
  }
  std::vector<DaValue> candidates;
  for (const CSPtr& held : nodes) {
    auto& node = static_cast<CGraphNode&>(*held.Get());
    // The base session and the head are the two ends of the graph and are not up for removal,
    // however deep or unused.
    if (node.m_SyncSessionID == BaseSessionID || &node == head) continue;
    uint64_t level = 0;
    // Level 128 in use stays, level 129 in use becomes a candidate. A node without a level is
    // judged by its use alone.
    if ((node.GetLevel(level) && level > kDeepestKeptLevel) || !inUse(node))
      candidates.emplace_back(held);
  }
  // Nodes that compare equal keep the order in which the map gave them.
  std::stable_sort(candidates.begin(), candidates.end(), [](const DaValue& a, const DaValue& b) {
    return CSyncGraph::CompareGraphNodesForCleanUp(a, b) < 0;
  });
  // Takes from the back, so the nodes sorted last go first: of 40 candidates 8 are removed, of 32
  // none. A pending error, such as one from collecting the sessions in use, keeps nodes from being
  // removed on the strength of a half-filled map.
  while (candidates.size() > kMostRemovableNodes && !HasPendingError()) {
    const CID session = NodeOf(candidates.back())->m_SyncSessionID;
    candidates.pop_back();
    joined->RemoveGraphNode(session);
  }
}

// Enters the edge between the sessions before and after the change for the copies of one item,
// then calls itself for the items below. It reads only each copy's own state; the stored states
// underneath count for nodes, in CollectSyncNodesInUseToMap, but not for edges.
void CSlnDoAssocSync::MAddSyncItemEdgesInUseToMap(DaValueList& in, DaValueList&) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MAddSyncItemEdgesInUseToMap";
  DaValue itemValue, mapValue;
  if (!RequiredParameter(in, PR_Value, "PR_Value", itemValue) ||
      !RequiredParameter(in, PR_EdgesInUseMap, "PR_EdgesInUseMap", mapValue))
    return;
  auto* edgesInUse = dynamic_cast<CUnivMap*>(mapValue.GetPtr());
  auto* item = dynamic_cast<CSlnDoItemSync*>(itemValue.GetPtr());
  CSlnConcreteItems* copies = item ? item->m_SlnConcreteItemsPtr.Peek() : nullptr;
  if (!edgesInUse || !copies || !copies->HasCopyList()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  qv::run::ForEachChild<CSlnConcreteItem>(*copies, kPlace, [&](CSlnConcreteItem& copy) {
    const CSyncItemBaseCharacteristics* state = copy.m_SyncItemCharacteristicsPtr.Peek();
    if (!state) return true;
    const CLocationOnSyncGraph* location = state->GetSyncGraphLocation();
    // A copy without a state is skipped, while a state without a location enters the key made of
    // two null IDs.
    const CID before = location ? location->m_SessionIDBeforeChange : NullCID;
    const CID after = location ? location->m_SessionIDAfterChange : NullCID;
    // EdgeKey depends on the order of its arguments: the session before the change is the earlier
    // one here, as in EdgeTest::InUse, or the lookup would miss the edge.
    edgesInUse->LSet(DaValue(qv::run::EdgeKey(before, after)), DaValue(NullCID));
    return true;
  });
  if (HasPendingError()) return;
  CSlnDoChildrenSync* children = item->m_SlnDoChildrenSyncPtr.Peek();
  const CSPtr map = children ? children->GetChildSolutionsMap() : CSPtr();
  // An item without children ends the recursion here.
  if (!map) return;
  DaValueList walk{PR_CallbackFunc,  DaValue(CSPtr(this)),
                   PR_Method,        DaValue(M_AddSyncItemEdgesInUseToMap),
                   PR_EdgesInUseMap, mapValue,
                   M_IterateKeys};
  DaValueList out;
  Invoke(map.Get(), walk, out);
}

// Runs the single-edge test over the edges of one node, whose session is passed on as the later
// end; a node without edges has nothing to test.
void CSlnDoAssocSync::MCleanUpSingleNodeEdges(DaValueList& in, DaValueList&) {
  DaValue sessionValue, nodeValue, mapValue;
  if (!Supplied(in, PR_Key, "PR_Key", sessionValue) ||
      !Supplied(in, PR_Value, "PR_Value", nodeValue) ||
      !Supplied(in, PR_EdgesInUseMap, "PR_EdgesInUseMap", mapValue))
    return;
  CGraphNode* node = NodeOf(nodeValue);
  CGraphEdges* edges = node ? node->Edges() : nullptr;
  if (!edges) return;
  DaValueList walk{
      PR_CallbackFunc,   DaValue(CSPtr(this)), PR_Method,        DaValue(M_CleanUpSingleEdge),
      PR_SessionIDStart, sessionValue,         PR_EdgesInUseMap, mapValue,
      M_IterateKeys};
  DaValueList out;
  Invoke(edges, walk, out);
}

namespace {

// The parameters of the two single-edge tests; false when one is missing.
struct EdgeTest {
  // The edge's two ends: `later` is the session whose edges are being walked, `earlier` the key of
  // the entry at hand.
  CID later, earlier;
  CUnivMap* edgesInUse = nullptr;
  bool Read(const DaValueList& in) {
    DaValue laterValue, earlierValue, nodeValue, mapValue;
    // The node in PR_Value must be supplied but is not kept: the tests look both nodes up in the
    // joined graph by their sessions.
    if (!Supplied(in, PR_SessionIDStart, "PR_SessionIDStart", laterValue) ||
        !Supplied(in, PR_Key, "PR_Key", earlierValue) ||
        !Supplied(in, PR_Value, "PR_Value", nodeValue) ||
        !Supplied(in, PR_EdgesInUseMap, "PR_EdgesInUseMap", mapValue))
      return false;
    later = laterValue.GetKey();
    earlier = earlierValue.GetKey();
    edgesInUse = dynamic_cast<CUnivMap*>(mapValue.GetPtr());
    return true;
  }
  bool InUse() const {
    // Without a usable map no edge counts as used, and the levels alone decide.
    return edgesInUse && edgesInUse->Lookup(DaValue(qv::run::EdgeKey(earlier, later)));
  }
  // The joined graph when the edge is to be tested by its levels; null when
  // a parameter is missing, an error is pending or a stored state uses the
  // edge, and reported when there is no graph.
  CSyncGraph* Start(const DaValueList& in, CSyncGraph* joined, const char* place) {
    // Read comes first, as InUse needs the sessions and the map it fills in.
    if (!Read(in) || HasPendingError() || InUse()) return nullptr;
    if (!joined) QV_GENERAL_ERROR(place);
    return joined;
  }
};

}  // namespace

// Decides by levels whether an unused edge may go, and answers through PR_FlagRemove instead of
// changing the edges under the walk. Levels must grow from later to earlier sessions; equal or
// falling ones, or a missing node or level, are an internal error.
void CSlnDoAssocSync::MCleanUpSingleEdge(DaValueList& in, DaValueList& out) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MCleanUpSingleEdge";
  EdgeTest edge;
  CSyncGraph* joined = edge.Start(in, GetJoinedGraph(), kPlace);
  if (!joined) return;
  CGraphNode* laterNode = joined->FindNode(edge.later);
  CGraphNode* earlierNode = joined->FindNode(edge.earlier);
  uint64_t laterLevel = 0, earlierLevel = 0;
  if (!laterNode || !earlierNode || !earlierNode->GetLevel(earlierLevel) ||
      !laterNode->GetLevel(laterLevel) || laterLevel >= earlierLevel) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // From level 2 to 3 is a single step and stays. From 2 to 5 is a jump, and that edge is a
  // candidate for removal.
  if (earlierLevel == laterLevel + 1) return;
  // The edge jumps over a level, so a longer path reaches the same session;
  // it goes unless it is the later session's only edge.
  const CGraphEdges* edges = laterNode->Edges();
  if (!edges || edges->GetCount() == 0) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // With one edge left, removal would cut the later session off from its history.
  if (edges->GetCount() >= 2) out.SetByKey(PR_FlagRemove, TrueValue);
}

// Tests levels as MCleanUpSingleEdge does, but flags a jumping edge without asking whether it is
// the later session's only one. A missing node counts as level 0, so a missing earlier node fails
// the comparison and is reported.
void CSlnDoAssocSync::MCleanUpSingleNode(DaValueList& in, DaValueList& out) {
  constexpr const char* kPlace = "CSlnDoAssocSync::MCleanUpSingleNode";
  EdgeTest edge;
  CSyncGraph* joined = edge.Start(in, GetJoinedGraph(), kPlace);
  if (!joined) return;
  const CGraphNode* laterNode = joined->FindNode(edge.later);
  const CGraphNode* earlierNode = joined->FindNode(edge.earlier);
  const uint64_t laterLevel = laterNode ? laterNode->LevelOrZero() : 0;
  const uint64_t earlierLevel = earlierNode ? earlierNode->LevelOrZero() : 0;
  if (laterLevel >= earlierLevel) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  if (earlierLevel != laterLevel + 1) out.SetByKey(PR_FlagRemove, TrueValue);
}

// Gathers the sessions that must outlive the clean-up: the head, the base session, and those named
// by the stored states of the participating copies, at any depth.
CTTPtr<CUnivMap> CSlnDoAssocSync::CollectSyncNodesInUseToMap() {
  constexpr const char* kPlace = "CSlnDoAssocSync::CollectSyncNodesInUseToMap";
  CTTPtr<CUnivMap> used = NewMap();
  CSyncGraph* joined = GetJoinedGraph();
  if (!used.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return used;
  }
  if (joined && joined->GetHead()) EnterSession(*used.Peek(), joined->GetHead()->m_SyncSessionID);
  EnterSession(*used.Peek(), BaseSessionID);
  if (HasPendingError()) return used;
  ForEachParticipatingCopy(kPlace, [&](CSlnConcreteItem& copy) {
    if (CSyncItemBaseCharacteristics* state = copy.m_SyncItemCharacteristicsPtr.Peek())
      AddSyncNodesInUseToMap(*state, *used.Peek());
    return !HasPendingError();
  });
  return used;
}

// The sum does not depend on the order of the folders, so the same set of metadata gives the same
// mark. A copy whose tree has no metadata is an internal error and ends the walk; the caller must
// then check for the pending error before using the partial sum.
CID CSlnDoAssocSync::CalculateParticipatingMetadataIDSum() {
  constexpr const char* kPlace = "CSlnDoAssocSync::CalculateParticipatingMetadataIDSum";
  CID sum = NullCID;
  ForEachParticipatingCopy(kPlace, [&](CSlnConcreteItem& copy) {
    auto* tree = dynamic_cast<CSlnConcreteTree*>(copy.m_ThisSlnConcreteTreeWPtr.Get());
    const CMetadata* metadata = tree ? tree->m_MetadataPtr.Peek() : nullptr;
    if (!metadata) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    sum = qv::run::AddHalves(sum, metadata->m_MetadataID);
    return true;
  });
  return sum;
}

// Visits the copies in the participating folders for each of the job's direct child items; items
// without copies are passed over. A visit answering false, or a folder for which an item lacks its
// copy, ends both loops and makes the result false.
bool CSlnDoAssocSync::ForEachParticipatingCopy(
    const char* place, const std::function<bool(CSlnConcreteItem&)>& visit) {
  return qv::run::ForEachChildItem(*this, place, [&](CSlnDoItemSync& item) {
    CSlnConcreteItems* copies = item.m_SlnConcreteItemsPtr.Peek();
    if (!copies) return true;
    return ForEachParticipatingSuperTree(*this, [&](CSyncSuperTreeDoc& folder) {
      CSlnConcreteItem* copy = copies->GetConcreteItem(&folder);
      return QV_CHECK(copy) && visit(*copy);
    });
  });
}

// Goes from the job's single top item to its copy in the given folder, and from that copy's tree
// to the metadata that holds the graph. Exactly one top item is required, as the first map entry
// is taken for the root.
CSyncGraph* CSlnDoAssocSync::StoredGraphOf(CSyncSuperTreeDoc& superTree) {
  const CSPtr items = GetChildSolutionsMap();
  auto* map = dynamic_cast<CUnivMap*>(items.Get());
  if (!QV_CHECK(map && map->GetCount() == 1)) return nullptr;
  DaValue key, value;
  Position at = map->GetStartPosition();
  map->GetNextAssoc(at, key, value);
  auto* root = dynamic_cast<CSlnDoItemSync*>(value.GetPtr());
  CSlnConcreteItems* copies = root ? root->m_SlnConcreteItemsPtr.Peek() : nullptr;
  CSlnConcreteItem* copy = copies ? copies->GetConcreteItem(&superTree) : nullptr;
  if (!copy) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MGetSyncGraphBySuperTree");
    return nullptr;
  }
  auto* tree = dynamic_cast<CSlnConcreteTree*>(copy->m_ThisSlnConcreteTreeWPtr.Get());
  // A tree without metadata or graph gives null with no error, unlike a missing copy.
  return tree && tree->m_MetadataPtr.Peek() ? tree->m_MetadataPtr.Peek()->m_GraphPtr.Peek()
                                            : nullptr;
}

void CSlnDoAssocSync::MGetSyncGraphBySuperTree(DaValueList& in, DaValueList& out) {
  DaValue folderValue;
  if (!Supplied(in, PR_Def, "PR_Def", folderValue)) return;
  auto* folder = dynamic_cast<CSyncSuperTreeDoc*>(folderValue.GetPtr());
  if (!folder) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::MGetSyncGraphBySuperTree");
    return;
  }
  // When the folder has no stored graph the answer is left unset, so a caller must be ready for an
  // empty result.
  if (CSyncGraph* graph = StoredGraphOf(*folder)) out.SetDef(DaValue(CSPtr(graph)));
}
