// The sync graph: edges, removal, levels, reachability and the clean-up order.
#include <gtest/gtest.h>

#include "engine/metadata/SyncGraph.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/Guid.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

// A graph whose head is `head`; each edge is (later, earlier) by name.
CTTPtr<CSyncGraph> Graph(const char* head,
                         std::initializer_list<std::pair<const char*, const char*>> edges) {
  // The head goes into the map before any edge is added, because AddGraphEdge looks up the later
  // node by ID and reports an error when it is unknown. For the same reason the edges must be
  // listed from the head downwards: {"P", "R"} works only once an earlier pair has created P.
  auto graph = MakeNewObject<CSyncGraph>();
  CTTPtr<CGraphNode> node = NewGraphNode(CID(head));
  graph->SetHead(node.Peek());
  graph->AddNodeToAllGraphNodesMap(node.Peek());
  for (const auto& [later, earlier] : edges) graph->AddGraphEdge(CID(later), CID(earlier));
  return graph;
}

// Gives null for a name the map does not hold, which the tests use to show that a node is gone or
// was never made.
CGraphNode* Node(CSyncGraph& graph, const char* name) { return graph.FindNode(CID(name)); }

// The search marks nodes with the colour it is given, so each call passes a new GUID that no mark
// from an earlier search can equal. The default bound is the largest 64-bit value, higher than any
// level used here, so it prunes nothing.
bool Reaches(CSyncGraph& graph, const char* start, const char* target, uint64_t bound = ~0ull) {
  return graph.CanReachSyncGraphNode2(Node(graph, start), Node(graph, target), CID(qv::NewGuid()),
                                      bound);
}

TEST(SyncGraph, BaseSessionWordsAreLittleEndian) {
  const auto& bytes = BaseSessionID.Bytes();
  uint64_t low = 0, high = 0;
  // Running from the highest index down, each step shifts the earlier bytes up by eight bits, so
  // byte 0 ends in the lowest place. Byte 0 must therefore be 0x8A and byte 7 must be 0xCD for the
  // first word to match.
  for (int i = 7; i >= 0; --i) low = low << 8 | bytes[static_cast<size_t>(i)];
  for (int i = 15; i >= 8; --i) high = high << 8 | bytes[static_cast<size_t>(i)];
  EXPECT_EQ(low, 0xCD0CD662FB884F8Aull);
  EXPECT_EQ(high, 0xB3BFB069E1D30000ull);
}

TEST(SyncGraph, EdgesCreateTheirEarlierNodesOnce) {
  auto graph = Graph("HEAD", {{"HEAD", "P"}});
  CGraphNode* p = Node(*graph.Peek(), "P");
  ASSERT_NE(p, nullptr);
  // The same edge a second time must change nothing: P stays the same object, the head still has
  // one edge, and the map still holds two nodes, HEAD and P.
  graph->AddGraphEdge(CID("HEAD"), CID("P"));
  EXPECT_EQ(Node(*graph.Peek(), "P"), p);
  EXPECT_EQ(graph->GetHead()->Edges()->GetKeyCount(), 1);
  EXPECT_EQ(graph->GetAllNodesMap()->GetKeyCount(), 2);

  ScopedErrorContext errors;
  // An edge from an unknown later node is refused as a whole. It reports an error, and Q is not
  // created on the way, so no node is left in the map without an edge leading to it.
  graph->AddGraphEdge(CID("UNKNOWN"), CID("Q"));
  EXPECT_TRUE(errors.HasError());
  EXPECT_EQ(Node(*graph.Peek(), "Q"), nullptr);
}

TEST(SyncGraph, LevelsAreTheLongestPathFromTheHead) {
  // R can be reached through P and through Q, two steps either way, so its level is 2 and that of
  // S is 3.
  auto graph = Graph("HEAD", {{"HEAD", "P"}, {"HEAD", "Q"}, {"P", "R"}, {"Q", "R"}, {"R", "S"}});
  graph->RecalculateNodeLevels();
  const std::pair<const char*, uint64_t> expected[] = {
      {"HEAD", 0}, {"P", 1}, {"Q", 1}, {"R", 2}, {"S", 3}};
  for (const auto& [name, level] : expected)
    EXPECT_EQ(Node(*graph.Peek(), name)->LevelOrZero(), level) << name;
  // The shortcut gives R a path of one step beside the paths of two. The longest path counts, so R
  // stays at 2 and S at 3; a shortest-path rule would give 1 and 2.
  graph->AddGraphEdge(CID("HEAD"), CID("R"));
  graph->RecalculateNodeLevels();
  EXPECT_EQ(Node(*graph.Peek(), "R")->LevelOrZero(), 2u);
  EXPECT_EQ(Node(*graph.Peek(), "S")->LevelOrZero(), 3u);
}

TEST(SyncGraph, ACycleAndAnUnreachableNodeAreReported) {
  {
    auto graph = Graph("HEAD", {{"HEAD", "P"}, {"P", "Q"}, {"Q", "P"}});
    ScopedErrorContext errors;
    graph->RecalculateNodeLevels();
    EXPECT_TRUE(errors.HasError());
    // The head lets go of P first. P can still be looked up afterwards because the edge from Q
    // back to P keeps it alive; dropping the edges of P then breaks the ring.
    graph->GetHead()->m_EdgesToNodesBeforePtr.Release();  // lets the cycle go
    Node(*graph.Peek(), "P")->m_EdgesToNodesBeforePtr.Release();
  }
  auto graph = Graph("HEAD", {{"HEAD", "P"}});
  CTTPtr<CGraphNode> stray = NewGraphNode(CID("STRAY"));
  // The map entry is weak and no edge leads to the stray node, so the local pointer is what keeps
  // it alive while the levels are calculated.
  graph->GetAllNodesMap()->LSet(DaValue(CID("STRAY")), DaValue::Weak(stray.Peek()));
  ScopedErrorContext errors;
  graph->RecalculateNodeLevels();
  EXPECT_TRUE(errors.HasError());
  // The error about the stray node does not stop the calculation: P, which the head does reach,
  // still gets its level.
  EXPECT_EQ(Node(*graph.Peek(), "P")->LevelOrZero(), 1u);
}

TEST(SyncGraph, ReachabilityPrunesByLevel) {
  auto graph = Graph("HEAD", {{"HEAD", "P"}, {"HEAD", "Q"}, {"P", "R"}, {"R", "S"}});
  // The bound is compared with node levels, so they have to be calculated before the searches.
  // Here HEAD is 0, P and Q are 1, R is 2 and S is 3.
  graph->RecalculateNodeLevels();
  EXPECT_TRUE(Reaches(*graph.Peek(), "HEAD", "S"));
  // With a bound of 3 the search passes P at level 1 and R at level 2. S lies at the bound itself
  // but is the target, so it still counts as reached.
  EXPECT_TRUE(Reaches(*graph.Peek(), "P", "S", 3));
  EXPECT_FALSE(Reaches(*graph.Peek(), "Q", "S"));
  // Edges lead from later to earlier nodes and are followed in that direction only, so nothing
  // leads back from S to the head.
  EXPECT_FALSE(Reaches(*graph.Peek(), "S", "HEAD"));
  // The same node is reached whatever the bound; otherwise a start at or
  // below the bound ends the search at once, coloured.
  EXPECT_TRUE(Reaches(*graph.Peek(), "R", "R", 0));
  // P has level 1, which already meets the bound of 1, so the answer is false although S can be
  // reached from P. The colour on P and its absence on R show that the search stopped at its
  // start.
  const CID colour(qv::NewGuid());
  EXPECT_FALSE(
      graph->CanReachSyncGraphNode2(Node(*graph.Peek(), "P"), Node(*graph.Peek(), "S"), colour, 1));
  EXPECT_EQ(Node(*graph.Peek(), "P")->m_IDColor, colour);
  EXPECT_FALSE(Node(*graph.Peek(), "R")->m_IDColor == colour);

  ScopedErrorContext errors;
  // A null colour is refused with an error. The bound of 9 is deeper than every level in this
  // graph, so the false result cannot come from pruning.
  EXPECT_FALSE(graph->CanReachSyncGraphNode2(Node(*graph.Peek(), "P"), Node(*graph.Peek(), "S"),
                                             NullCID, 9));
  EXPECT_TRUE(errors.HasError());
}

TEST(SyncGraph, RemovalKeepsEveryLaterNodesHistory) {
  // Two later nodes lead to R; both must still reach what R came from.
  auto graph =
      Graph("HEAD", {{"HEAD", "A"}, {"HEAD", "B"}, {"A", "R"}, {"B", "R"}, {"R", "E"}, {"R", "F"}});
  // Removing R has to link each of its later nodes to each of its earlier ones. A and B both lose
  // their edge to R and gain edges to E and F, hence two keys each.
  graph->RemoveGraphNode(CID("R"));
  EXPECT_EQ(Node(*graph.Peek(), "R"), nullptr);
  for (const char* later : {"A", "B"}) {
    CGraphEdges* edges = Node(*graph.Peek(), later)->Edges();
    EXPECT_EQ(edges->GetKeyCount(), 2) << later;
    EXPECT_NE(edges->Lookup(DaValue(CID("E"))), nullptr) << later;
    EXPECT_NE(edges->Lookup(DaValue(CID("F"))), nullptr) << later;
  }
  graph->RecalculateNodeLevels();
  EXPECT_TRUE(Reaches(*graph.Peek(), "B", "F"));

  // The head is never removed, nor a node nothing leads to.
  graph->RemoveGraphNode(CID("HEAD"));
  EXPECT_NE(graph->GetHead(), nullptr);
  CTTPtr<CGraphNode> stray = NewGraphNode(CID("STRAY"));
  graph->GetAllNodesMap()->LSet(DaValue(CID("STRAY")), DaValue::Weak(stray.Peek()));
  // The context opens after the attempt on the head, so the error checked here belongs to the
  // stray node alone.
  ScopedErrorContext errors;
  graph->RemoveGraphNode(CID("STRAY"));
  EXPECT_TRUE(errors.HasError());
  EXPECT_NE(Node(*graph.Peek(), "STRAY"), nullptr);
}

TEST(SyncGraph, TheCleanUpOrder) {
  CTTPtr<CGraphNode> base = NewGraphNode(BaseSessionID);
  // A negative level leaves m_DaNodeLevel unset, which is how a node without any level is made.
  const auto node = [](const char* name, DaValue helper, int64_t level) {
    CTTPtr<CGraphNode> made = NewGraphNode(CID(name));
    made->m_DaCleanUpHelper = std::move(helper);
    if (level >= 0) made->m_DaNodeLevel = DaValue(level);
    return made;
  };
  // The levels run against the counts on purpose: FEW has count 1 at level 5, MANY has count 3 at
  // level 1. FEW still sorts first, so the count decides before the level does.
  const auto few = node("FEW", DaValue(1), 5), many = node("MANY", DaValue(3), 1);
  const auto idLow = node("IDLOW", DaValue(CID("X")), 1),
             idHigh = node("IDHIGH", DaValue(CID("Y")), 4);
  const auto plainLow = node("PLAIN1", DaValue(), 2), plainHigh = node("PLAIN2", DaValue(), -1);
  struct Case {
    CTTPtr<CGraphNode> a, b;
    int order;
  };
  // The base session sorts ahead of the node it is compared with, and a node with an ID as helper
  // comes before one without a helper. A missing helper counts as 0, so PLAIN1 precedes FEW with
  // its 1. Between equals the lower level goes first: IDLOW at 1 before IDHIGH at 4. The mirrored
  // pairs check that swapping the arguments flips the sign.
  const Case cases[] = {
      {base, few, -1},           {few, base, 1},       {few, few, 0},
      {few, many, -1},           {many, few, 1},       {few, plainLow, 1},   // 1 against 0
      {idLow, plainLow, -1},     {plainLow, idLow, 1}, {idLow, idHigh, -1},  // levels
      {plainHigh, plainLow, -1},                                             // no level counts as 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSyncGraph::CompareGraphNodesForCleanUp(DaValue(c.a), DaValue(c.b)), c.order)
        << c.a.Peek()->m_SyncSessionID.ToString() << " " << c.b.Peek()->m_SyncSessionID.ToString();
}

TEST(SyncGraph, AfterReadingTheMapHoldsWhatTheHeadReaches) {
  auto graph = Graph("HEAD", {{"HEAD", "P"}, {"P", "Q"}});
  CTTPtr<CGraphNode> stray = NewGraphNode(CID("STRAY"));
  graph->GetAllNodesMap()->LSet(DaValue(CID("STRAY")), DaValue::Weak(stray.Peek()));
  EXPECT_EQ(graph->OnAfterRead(), 1);
  // HEAD, P and Q remain. The stray node is still alive through its local pointer, so its entry is
  // gone because OnAfterRead dropped it, not because the node ended.
  EXPECT_EQ(graph->GetAllNodesMap()->GetKeyCount(), 3);
  EXPECT_EQ(Node(*graph.Peek(), "STRAY"), nullptr);

  // A graph read while an error is pending is no graph.
  ScopedErrorContext errors;
  AddGeneralError("General Error: test");
  // The result 0 comes with a cleared head, so a caller must not go on using the graph after it.
  EXPECT_EQ(graph->OnAfterRead(), 0);
  EXPECT_EQ(graph->GetHead(), nullptr);
}

}  // namespace
