/*
 * Keeps the sync sessions as a directed graph whose edges lead from a session to the ones before
 * it. Ownership runs from the head along strong edges, while the map of all nodes is a weak index
 * by session ID. That index is not stored, so it is rebuilt after reading, when the edges are
 * checked too. Levels are also not stored: RecalculateNodeLevels has to run before the search
 * bound or the clean-up order can make use of them.
 */
#include "engine/metadata/SyncGraph.h"

#include <string>
#include <vector>

#include "framework/core/Invoke.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "settings/documents/SerializableClasses.h"
#include "settings/documents/SettingsFormat.h"

// Of a node, the session, the edges and the clean-up value are stored; level and colour are
// working values of the walks below.
QV_REGISTER_CLASS(CGraphEdges)
QV_REGISTER_SERIALIZABLE_CLASS(CGraphEdges)

QV_REGISTER_CLASS(CGraphNode)
QV_REGISTER_SERIALIZABLE_CLASS(CGraphNode)
QV_REGISTER_MEMBER(CGraphNode, m_SyncSessionID, CKeyMember, 0)
QV_REGISTER_MEMBER(CGraphNode, m_EdgesToNodesBeforePtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CGraphNode, m_DaCleanUpHelper, CValueMember, 0)
QV_REGISTER_MEMBER(CGraphNode, m_DaNodeLevel, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CGraphNode, m_IDColor, CKeyMember, MEMBER_NOT_STORED)

QV_REGISTER_CLASS(CSyncGraph)
QV_REGISTER_SERIALIZABLE_CLASS(CSyncGraph)
QV_REGISTER_METHOD(CSyncGraph, ToString)
QV_REGISTER_MEMBER(CSyncGraph, m_HeadNodePtr, CStrongMember, 0)
QV_REGISTER_MEMBER(CSyncGraph, m_AllNodesMapPtr, CStrongMember, MEMBER_NOT_STORED)

namespace {

CGraphNode* NodeOf(const DaValue& value) { return dynamic_cast<CGraphNode*>(value.GetPtr()); }

// The nodes an edge map leads to, in its order; taken before they are
// visited, so a visit may change the map.
std::vector<CSPtr> NodesOf(const CGraphEdges* edges) {
  // Strong references keep the nodes alive even if a visit removes the edges that held them.
  std::vector<CSPtr> nodes;
  if (!edges) return nodes;
  DaValue key, value;
  for (Position at = edges->GetStartPosition(); at;) {
    edges->GetNextAssoc(at, key, value);
    nodes.emplace_back(value.GetPtr());
  }
  return nodes;
}

std::string Quoted(const CID& session) { return "\"" + session.ToString() + "\""; }

// What is wrong with a read node's edges, or nothing. The writer leaves every
// edge a strong reference to the one node of the session it is keyed by; a
// weak one is what the reader makes of an edge back to a node still being
// read, which is a cycle.
std::string EdgeFault(const CSyncGraph& graph, const CGraphNode& node) {
  const CGraphEdges* edges = node.Edges();
  if (!edges) return {};
  DaValue key, value;
  for (Position at = edges->GetStartPosition(); at;) {
    edges->GetNextAssoc(at, key, value);
    if (!key.IsKey()) return "an edge of session " + Quoted(node.m_SyncSessionID) + " has no key";
    const CID& session = key.GetKey();
    const CGraphNode* before = NodeOf(value);
    if (!before) return "the edge to session " + Quoted(session) + " leads to no node";
    if (value.IsWeak())
      return "the edge from session " + Quoted(node.m_SyncSessionID) + " to " + Quoted(session) +
             " closes a cycle";
    if (before->m_SyncSessionID != session)
      return "the edge to session " + Quoted(session) + " leads to the node of session " +
             Quoted(before->m_SyncSessionID);
    // The index keeps the first node met for a session, so a second object with the same session
    // ID shows up here as a different pointer.
    if (graph.FindNode(session) != before) return "session " + Quoted(session) + " has two nodes";
  }
  return {};
}

// The first fault of the nodes a read graph reaches, or nothing.
std::string ReadGraphFault(const CSyncGraph& graph) {
  const CUnivMap* all = graph.m_AllNodesMapPtr.Peek();
  // A graph without a head has no index after reading and counts as faultless.
  if (!all) return {};
  DaValue key, value;
  for (Position at = all->GetStartPosition(); at;) {
    all->GetNextAssoc(at, key, value);
    if (const CGraphNode* node = NodeOf(value)) {
      if (std::string fault = EdgeFault(graph, *node); !fault.empty()) return fault;
    }
  }
  return {};
}

}  // namespace

CTTPtr<CGraphNode> NewGraphNode(const CID& session) {
  CTTPtr<CGraphNode> node(CreateObjectByClassKey(CGraphNode::ClassKey()));
  if (node) node.Peek()->m_SyncSessionID = session;
  return node;
}

// A level that is not an integer means that the node has not been marked. MarkLevels needs that
// difference from level 0, which LevelOrZero hides.
bool CGraphNode::GetLevel(uint64_t& level) const {
  if (!m_DaNodeLevel.IsInteger()) return false;
  level = static_cast<uint64_t>(m_DaNodeLevel.GetInt());
  return true;
}

uint64_t CGraphNode::LevelOrZero() const {
  uint64_t level = 0;
  return GetLevel(level) ? level : 0;
}

CGraphNode* CSyncGraph::FindNode(const CID& session) const {
  const CUnivMap* all = m_AllNodesMapPtr.Peek();
  const DaValue* found = all ? all->Lookup(DaValue(session)) : nullptr;
  return found ? NodeOf(*found) : nullptr;
}

CTTPtr<CUnivMap> CSyncGraph::GetAllNodesMap() {
  if (!m_AllNodesMapPtr)
    m_AllNodesMapPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  return m_AllNodesMapPtr;
}

// The later session must already be in the index, while the earlier one gets a node if it has
// none. Adding an edge that exists changes nothing.
void CSyncGraph::AddGraphEdge(const CID& later, const CID& earlier) {
  CGraphNode* node = m_AllNodesMapPtr ? FindNode(later) : nullptr;
  if (!node) {
    QV_GENERAL_ERROR("CSyncGraph::AddGraphEdge");
    return;
  }
  if (!node->m_EdgesToNodesBeforePtr)
    node->m_EdgesToNodesBeforePtr =
        CTTPtr<CGraphEdges>(CreateObjectByClassKey(CGraphEdges::ClassKey()));
  CGraphEdges* edges = node->Edges();
  if (!edges || edges->Lookup(DaValue(earlier))) return;
  CTTPtr<CGraphNode> before(FindNode(earlier));
  if (!before) {
    before = NewGraphNode(earlier);
    if (!before) {
      QV_GENERAL_ERROR("CSyncGraph::AddGraphEdge");
      return;
    }
    // The index entry is weak, so until the edge below is set the local reference alone keeps the
    // new node alive.
    m_AllNodesMapPtr.Peek()->LSet(DaValue(earlier), DaValue::Weak(before.Get()));
  }
  edges->LSet(DaValue(earlier), DaValue(before));
}

// Closes the gap by linking the nodes after the session directly to the nodes before it. With
// edges C to B and B to A, removing B leaves C to A.
void CSyncGraph::RemoveGraphNode(const CID& session) {
  CUnivMap* all = m_AllNodesMapPtr.Peek();
  if (!all) {
    QV_GENERAL_ERROR("CSyncGraph::RemoveGraphNode");
    return;
  }
  // The nodes after the session are gathered before any edge changes, by a scan of the whole
  // index, because nodes hold no links to later ones.
  std::vector<CSPtr> later;
  DaValue key, value;
  for (Position at = all->GetStartPosition(); at;) {
    all->GetNextAssoc(at, key, value);
    const CGraphNode* node = NodeOf(value);
    if (node && node->Edges() && node->Edges()->Lookup(DaValue(session)))
      later.emplace_back(value.GetPtr());
  }
  const CTTPtr<CGraphNode> removed(FindNode(session));
  // Nothing leads to the head, so it ends up here and stays in the graph without an error. Another
  // node that nothing leads to is reported.
  if (later.empty()) {
    if (removed.Peek() != GetHead()) QV_GENERAL_ERROR("CSyncGraph::RemoveGraphNode");
    return;
  }
  if (!removed) {
    QV_GENERAL_ERROR("ConnectEdgesToNodeAndRemoveThisEdge_Functor");
    return;
  }
  // Both the removed node and its earlier nodes are held from here on, as cutting the last edge to
  // the removed node could otherwise free them in the middle of the loop.
  const std::vector<CSPtr> earlier = NodesOf(removed.Peek()->Edges());
  for (const CSPtr& held : later) {
    auto* node = static_cast<CGraphNode*>(held.Get());
    // Edges are keyed by session, so a direct edge that is already there is set again and not
    // doubled.
    for (const CSPtr& before : earlier)
      node->Edges()->LSet(DaValue(static_cast<CGraphNode*>(before.Get())->m_SyncSessionID),
                          DaValue(before));
    // The old edge goes after the new ones are in place, so the earlier nodes stay reachable
    // throughout.
    node->Edges()->LSet(DaValue(session), DaValue());
    if (HasPendingError()) return;
  }
  all->LSet(DaValue(session), DaValue());
}

void CSyncGraph::AddNodeToAllGraphNodesMap(CGraphNode* node) {
  if (!node || node->m_SyncSessionID.IsNull()) {
    QV_GENERAL_ERROR("CSyncGraph::AddNodeToAllGraphNodesMap");
    return;
  }
  CTTPtr<CUnivMap> all = GetAllNodesMap();
  // The index doubles as the record of visited nodes. The entry is set before the recursion, which
  // therefore ends at a node reached by a second path or a cycle.
  if (!all || all.Peek()->Lookup(DaValue(node->m_SyncSessionID))) return;
  all.Peek()->LSet(DaValue(node->m_SyncSessionID), DaValue::Weak(node));
  for (const CSPtr& before : NodesOf(node->Edges())) {
    if (HasPendingError()) return;
    AddNodeToAllGraphNodesMap(NodeOf(DaValue(before)));
  }
}

int CSyncGraph::OnAfterRead() {
  if (!HasPendingError()) {
    // An index from before the read could point at nodes of the old graph, so it is rebuilt from
    // the head alone.
    m_AllNodesMapPtr.Release();
    if (GetHead()) AddNodeToAllGraphNodesMap(GetHead());
    if (!HasPendingError()) {
      const std::string fault = ReadGraphFault(*this);
      if (fault.empty()) return 1;
      qv::AddWrongFormatError("The sync graph read is damaged: " + fault);
    }
  }
  // A graph read in part is no graph; the error stays, so the document that
  // carries it is refused as a whole.
  m_HeadNodePtr.Release();
  m_AllNodesMapPtr.Release();
  return 0;
}

// Nothing is taken from the context; the work is done on the members as they stand.
int CSyncGraph::Deserialize(CReadingContext&) { return OnAfterRead(); }

// Gives a node the length of the longest path to it from the head, which has level 0.
void CSyncGraph::RecalculateNodeLevels() {
  CUnivMap* all = m_AllNodesMapPtr.Peek();
  if (!all || !GetHead()) {
    QV_GENERAL_ERROR("CSyncGraph::RecalculateNodeLevels");
    return;
  }
  DaValue key, value;
  for (Position at = all->GetStartPosition(); at;) {
    all->GetNextAssoc(at, key, value);
    // MarkLevels can only raise a level, so old values have to be cleared first or they would
    // survive as too high.
    if (CGraphNode* node = NodeOf(value)) node->m_DaNodeLevel.SetNull();
  }
  if (HasPendingError()) return;
  // A path without a cycle has fewer edges than there are nodes, so this budget is ample: 3 nodes
  // give 9 where 2 steps are the longest path. Running out of it points to a cycle.
  const auto count = static_cast<uint64_t>(all->GetKeyCount());
  MarkLevels(GetHead(), 0, count * count);
  for (Position at = all->GetStartPosition(); at;) {
    all->GetNextAssoc(at, key, value);
    const CGraphNode* node = NodeOf(value);
    uint64_t level = 0;
    // A node still without a level is in the index but cannot be reached from the head.
    if (!node || !node->GetLevel(level)) QV_GENERAL_ERROR("CheckOnUndefineSyncGraphNode_Functor");
  }
}

void CSyncGraph::MarkLevels(CGraphNode* node, uint64_t level, uint64_t budget) {
  uint64_t current = 0;
  // With edges H to B, H to A and A to B, B may first get level 1 and is then raised to 2 through
  // A. In the other order it has 2 already and the walk stops here.
  if (node->GetLevel(current) && current >= level) return;
  if (budget == 0) {
    QV_GENERAL_ERROR("MarkOrUnmarkGraphNodesLevel_Functor::operator ()");
    return;
  }
  node->m_DaNodeLevel = DaValue(static_cast<int64_t>(level));
  // The budget is passed down by value, so it limits the depth of a path and not the number of
  // visits.
  for (const CSPtr& before : NodesOf(node->Edges())) {
    if (HasPendingError()) return;
    if (CGraphNode* next = NodeOf(DaValue(before))) MarkLevels(next, level + 1, budget - 1);
  }
}

// Searches depth first and uses the colour as the visited mark. A search needs a colour that no
// earlier one left on the nodes, or it would skip them as already seen.
bool CSyncGraph::CanReachSyncGraphNode2(CGraphNode* start, CGraphNode* target, const CID& colour,
                                        uint64_t bound) {
  if (colour.IsNull() || !start) {
    QV_GENERAL_ERROR("CSyncGraph::CanReachSyncGraphNode2");
    return false;
  }
  start->m_IDColor = colour;
  if (HasPendingError()) return false;
  if (start == target) return true;
  // Levels grow along the edges, so with the target's level as bound a deeper search is pointless:
  // from a node at level 3, the nodes before it lie at 4 or more. The target itself was matched
  // above. Unmarked nodes count as 0 and are not cut off unless the bound is 0.
  if (start->LevelOrZero() >= bound) return false;
  for (const CSPtr& before : NodesOf(start->Edges())) {
    CGraphNode* next = NodeOf(DaValue(before));
    if (!next) {
      QV_GENERAL_ERROR("CSyncGraph::CanReachSyncGraphNode2");
      return false;
    }
    if (next->m_IDColor == colour) continue;
    if (CanReachSyncGraphNode2(next, target, colour, bound)) return true;
    // False from the call can mean not found or failed; after a failure the remaining edges are
    // not tried.
    if (HasPendingError()) return false;
  }
  return false;
}

// Sorts a value that is no node first, then the base session, then by the clean-up value and last
// by level. Two different nodes can still compare as equal.
int CSyncGraph::CompareGraphNodesForCleanUp(const DaValue& first, const DaValue& second) {
  const CGraphNode* a = NodeOf(first);
  const CGraphNode* b = NodeOf(second);
  if (a == b) return 0;
  if (!a || !b) return a ? 1 : -1;
  const bool aBase = a->m_SyncSessionID == BaseSessionID;
  const bool bBase = b->m_SyncSessionID == BaseSessionID;
  if (aBase != bBase) return aBase ? -1 : 1;
  // Comparing instead of subtracting avoids wrap-around: the levels are unsigned, so 1 - 3 would
  // be a huge number.
  const auto order = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  // One integer is enough for the comparison by number: 2 against 5 gives -1. With no integer on
  // either side, a node whose value is a key comes before one whose value is not.
  if (a->m_DaCleanUpHelper.IsInteger() || b->m_DaCleanUpHelper.IsInteger()) {
    if (const int byCount = order(a->m_DaCleanUpHelper.GetInt(), b->m_DaCleanUpHelper.GetInt()))
      return byCount;
  } else if (a->m_DaCleanUpHelper.IsKey() != b->m_DaCleanUpHelper.IsKey()) {
    return a->m_DaCleanUpHelper.IsKey() ? -1 : 1;
  }
  return order(a->LevelOrZero(), b->LevelOrZero());
}

// The graph's text is that of its head node; the base class's text serves for an empty graph.
void CSyncGraph::MToString(DaValueList& in, DaValueList& out) {
  if (GetHead())
    Invoke(GetHead(), in, out);
  else
    CStdFunc::MToString(in, out);
}
