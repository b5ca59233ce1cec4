// The joined graph of a run: the merge of the trees' stored graphs, a
// diamond's both paths, sessions two trees share, the clean-up values they
// bring, and the clean-up at finalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "engine/run/GraphKeys.h"
#include "engine/run/RunKeys.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/RunTestSupport.h"

namespace {

using namespace qv::test;

// Edges come back in their map's order, so tests that expect several of them check membership and
// the size instead of comparing whole vectors.
bool Has(const std::vector<CID>& sessions, const CID& session) {
  return std::find(sessions.begin(), sessions.end(), session) != sessions.end();
}

// BeginSession has to come before Merge and Node, as both go through the joined graph, and a job
// has none until CreateJoinedGraph has run. GoogleTest makes a new fixture for each test, so no
// graph carries over.
struct JoinedGraph : testing::Test {
  void BeginSession() {
    // The session ID is set first because the head that CreateJoinedGraph makes carries it.
    run.job->m_CurSessionID = Session("run");
    run.job->CreateJoinedGraph();
    ASSERT_NE(Joined(), nullptr);
  }
  CSyncGraph* Joined() { return run.job->GetJoinedGraph(); }
  void Merge(CSyncGraph& stored) {
    run.job->MergeSingleGraph(stored);
    // The levels are worked out again after each merge, so that they cover the nodes just added
    // before a test or a clean-up looks at them.
    Joined()->RecalculateNodeLevels();
  }
  CGraphNode* Node(const char* name) { return Joined()->FindNode(Session(name)); }

  // By default two folders, each with a concrete tree, so the indices 0 and 1 are valid for trees
  // and for Place.
  RunJob run;
};

TEST_F(JoinedGraph, ItsHeadIsTheRunsSessionOverTheBase) {
  BeginSession();
  ASSERT_NE(Joined()->GetHead(), nullptr);
  EXPECT_EQ(Joined()->GetHead()->m_SyncSessionID, Session("run"));
  // The edge to the base session is there before anything is merged. It is the third edge counted
  // at the head once two trees are joined.
  EXPECT_EQ(EdgesOf(*Joined(), Session("run")), std::vector<CID>{BaseSessionID});
}

// BeginSession is left out on purpose. The stored graph goes straight to MergeSingleGraph, because
// the fixture's Merge would then call RecalculateNodeLevels on a null joined graph.
TEST_F(JoinedGraph, MergingWithoutASessionChangesNothing) {
  CTTPtr<CSyncGraph> stored = StoredGraph({{"h", "base"}});
  run.job->MergeSingleGraph(*stored.Peek());
  EXPECT_EQ(run.job->GetJoinedGraph(), nullptr);
  EXPECT_FALSE(HasPendingError());
}

// The merge reaches c twice, through a and through b. A walk that left out the rest of a path on
// meeting a known node too early would lose the edge from b to c.
TEST_F(JoinedGraph, BothPathsOfADiamondAreCopied) {
  BeginSession();
  CTTPtr<CSyncGraph> stored =
      StoredGraph({{"h", "a"}, {"h", "b"}, {"a", "c"}, {"b", "c"}, {"c", "base"}});
  Merge(*stored.Peek());
  ASSERT_FALSE(HasPendingError());
  EXPECT_TRUE(Has(EdgesOf(*Joined(), Session("run")), Session("h")));
  EXPECT_EQ(EdgesOf(*Joined(), Session("a")), std::vector<CID>{Session("c")});
  EXPECT_EQ(EdgesOf(*Joined(), Session("b")), std::vector<CID>{Session("c")});
  EXPECT_EQ(EdgesOf(*Joined(), Session("c")), std::vector<CID>{BaseSessionID});
  // The longest path decides the level: run, h, a or b, c, base.
  EXPECT_EQ(Node("c")->LevelOrZero(), 3u);
  // The head also leads straight to the base session, which alone would give level 1. The path
  // over h, a and c counts instead: run 0, h 1, a 2, c 3, base 4.
  EXPECT_EQ(Joined()->FindNode(BaseSessionID)->LevelOrZero(), 4u);
}

// The second graph meets h when it is already joined with its edge to g. It must add only the edge
// to f, so h ends with two edges, not three.
TEST_F(JoinedGraph, SessionsTwoTreesShareAreJoinedWithoutDuplicates) {
  BeginSession();
  // Both trees were synchronised together at "h"; one has been alone since.
  CTTPtr<CSyncGraph> first = StoredGraph({{"h", "g"}, {"g", "base"}});
  CTTPtr<CSyncGraph> second =
      StoredGraph({{"k", "h"}, {"h", "g"}, {"h", "f"}, {"g", "base"}, {"f", "base"}});
  Merge(*first.Peek());
  Merge(*second.Peek());
  ASSERT_FALSE(HasPendingError());
  // The head of each stored graph is linked to the run's head. h keeps that direct edge although
  // it can now be reached through k as well.
  const std::vector<CID> heads = EdgesOf(*Joined(), Session("run"));
  EXPECT_EQ(heads.size(), 3u);  // base, h, k
  EXPECT_TRUE(Has(heads, Session("h")) && Has(heads, Session("k")));
  const std::vector<CID> belowH = EdgesOf(*Joined(), Session("h"));
  EXPECT_EQ(belowH.size(), 2u);
  EXPECT_TRUE(Has(belowH, Session("g")) && Has(belowH, Session("f")));
}

// Both graphs have the same head and the same edges, so the second merge adds no node. If it
// stopped at the known head, g would keep 5; the smaller count 2 shows that the nodes below are
// still visited.
TEST_F(JoinedGraph, AHeadAlreadyJoinedStillBringsItsCleanUpValues) {
  BeginSession();
  CTTPtr<CSyncGraph> first = StoredGraph({{"h", "g"}, {"g", "base"}});
  CTTPtr<CSyncGraph> second = StoredGraph({{"h", "g"}, {"g", "base"}});
  first->FindNode(Session("g"))->m_DaCleanUpHelper = DaValue(5);
  second->FindNode(Session("g"))->m_DaCleanUpHelper = DaValue(2);
  Merge(*first.Peek());
  Merge(*second.Peek());
  EXPECT_EQ(Node("g")->m_DaCleanUpHelper.GetInt(), 2);
}

// inJoined arrives with the first merge and inTree with the second; expected is what the shared
// node holds after both.
struct CleanUpValueCase {
  const char* what;
  DaValue inJoined, inTree, expected;
};

// Of two counts the smaller wins, in either order: 3 then 1 gives 1, and 1 then 4 gives 1. A count
// stays when an ID comes in, and an ID is cleared by a node without a value.
TEST_F(JoinedGraph, CleanUpValuesMerge) {
  const CID mark = Session("mark");
  const CleanUpValueCase cases[] = {
      {"the fewer clean-ups out of use stay", DaValue(3), DaValue(1), DaValue(1)},
      {"a count beats an ID", DaValue(2), DaValue(mark), DaValue(2)},
      {"an ID gives way to no value", DaValue(mark), DaValue(), DaValue()},
      {"a larger count does not replace a smaller one", DaValue(1), DaValue(4), DaValue(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a job of its own, since the value of x in a shared graph would already be
    // the result of the case before.
    RunJob fresh;
    fresh.job->m_CurSessionID = Session("run");
    fresh.job->CreateJoinedGraph();
    // The heads differ and only x is shared, so the first merge brings x in with inJoined and the
    // second finds it there and has to settle the two values.
    CTTPtr<CSyncGraph> first = StoredGraph({{"h", "x"}, {"x", "base"}});
    CTTPtr<CSyncGraph> second = StoredGraph({{"k", "x"}, {"x", "base"}});
    first->FindNode(Session("x"))->m_DaCleanUpHelper = c.inJoined;
    second->FindNode(Session("x"))->m_DaCleanUpHelper = c.inTree;
    fresh.job->MergeSingleGraph(*first.Peek());
    fresh.job->MergeSingleGraph(*second.Peek());
    // Whole values are compared, because the result may be a count or empty and GetInt would not
    // tell these apart.
    EXPECT_TRUE(fresh.job->GetJoinedGraph()->FindNode(Session("x"))->m_DaCleanUpHelper ==
                c.expected);
  }
}

// Each case supplies one more pair than the one before it, so the missing parameter moves from the
// key to the value, the start session and the colour.
TEST_F(JoinedGraph, MissingParametersAreNamed) {
  BeginSession();
  const struct {
    std::vector<DaValue> pairs;
    const char* text;
  } cases[] = {
      {{}, "PR_Key is not supplied"},
      {{PR_Key, DaValue(Session("h"))}, "PR_Value is not supplied"},
      {{PR_Key, DaValue(Session("h")), PR_Value, DaValue(CSPtr(Joined()->GetHead()))},
       "PR_SessionIDStart is not supplied"},
      {{PR_Key, DaValue(Session("h")), PR_Value, DaValue(CSPtr(Joined()->GetHead())),
        PR_SessionIDStart, DaValue(Session("run"))},
       "PR_Color is not supplied"},
  };
  for (const auto& c : cases) {
    // A context for each case, so that an error of an earlier case cannot satisfy the search.
    ScopedErrorContext context;
    DaValueList in;
    for (const DaValue& value : c.pairs) in.Add(value);
    // The method's ID follows the key and value pairs in the same list; Invoke is given no other
    // hint of what to call.
    in.Add(DaValue(M_AddEdgeToJoinedGraph));
    DaValueList out;
    Invoke(run.job.Peek(), in, out);
    const std::vector<std::string> texts = context.ErrorTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
      return t.find(c.text) != t.npos;
    })) << c.text;
  }
}

// The clean-up at finalisation, with stored states in both trees.
struct CleanUp : JoinedGraph {
  // When the assertion in BeginSession fails here, GoogleTest skips the test body, so the clean-up
  // tests can rely on a joined graph.
  void SetUp() override { BeginSession(); }
};

TEST_F(CleanUp, TheHeadHoldsTheSumOfTheParticipatingMetadataIDs) {
  run.Place(run.root.Peek(), 0, BaseSessionID, Session("run"));
  run.Place(run.root.Peek(), 1, BaseSessionID, Session("run"));
  run.job->CleanUpJoinedGraph();
  ASSERT_FALSE(HasPendingError());
  // The sum starts from NullCID and takes in the metadata ID of each tree in turn, so it depends
  // on which trees take part and not on the session.
  const CID expected =
      qv::run::AddHalves(qv::run::AddHalves(NullCID, run.trees[0]->m_MetadataPtr->m_MetadataID),
                         run.trees[1]->m_MetadataPtr->m_MetadataID);
  EXPECT_TRUE(Joined()->GetHead()->m_DaCleanUpHelper == DaValue(expected));
}

// No stored state is placed at h, so as an ordinary node it would be counted as out of use. The
// mark equal to the sum of the present trees exempts it: the value is neither replaced by a count
// nor emptied.
TEST_F(CleanUp, AnEarlierHeadOfTheSameTreesKeepsItsMarkAndIsNeverOutOfUse) {
  const CID sum =
      qv::run::AddHalves(qv::run::AddHalves(NullCID, run.trees[0]->m_MetadataPtr->m_MetadataID),
                         run.trees[1]->m_MetadataPtr->m_MetadataID);
  CTTPtr<CSyncGraph> stored = StoredGraph({{"h", "base"}});
  stored->GetHead()->m_DaCleanUpHelper = DaValue(sum);
  Merge(*stored.Peek());
  run.job->CleanUpJoinedGraph();
  EXPECT_TRUE(Node("h")->m_DaCleanUpHelper == DaValue(sum));
}

TEST_F(CleanUp, NodesOutOfUseCountTheCleanUpsAndAUseEmptiesTheCount) {
  CTTPtr<CSyncGraph> stored = StoredGraph({{"h", "old"}, {"old", "base"}});
  stored->FindNode(Session("old"))->m_DaCleanUpHelper = DaValue(3);
  Merge(*stored.Peek());
  // The root's state uses h but not old. One clean-up therefore takes old from 3 to 4 and leaves h
  // without a value.
  run.Place(run.root.Peek(), 0, Session("h"), Session("run"));
  run.job->CleanUpJoinedGraph();
  EXPECT_EQ(Node("old")->m_DaCleanUpHelper.GetInt(), 4);
  EXPECT_FALSE(Node("h")->m_DaCleanUpHelper.IsNotNull());

  RunJob again;
  again.job->m_CurSessionID = Session("next");
  again.job->CreateJoinedGraph();
  // The count reached above is put into the stored graph by hand, as if the first run had saved
  // it. The next run then uses old, which must empty the count rather than raise it to 5.
  stored->FindNode(Session("old"))->m_DaCleanUpHelper = DaValue(4);
  again.job->MergeSingleGraph(*stored.Peek());
  again.job->GetJoinedGraph()->RecalculateNodeLevels();
  again.Place(again.root.Peek(), 0, Session("old"), Session("next"));
  again.job->CleanUpJoinedGraph();
  EXPECT_FALSE(
      again.job->GetJoinedGraph()->FindNode(Session("old"))->m_DaCleanUpHelper.IsNotNull());
}

// With run at level 0, h is at 1, a at 2 and b at 3, so the edge from h to b spans two levels. It
// may go because h still reaches b through a.
TEST_F(CleanUp, AnEdgeThatSkipsALevelGoesWhenItsNodeHasAnother) {
  // h -> a -> b -> base, and h -> b jumping over a.
  CTTPtr<CSyncGraph> stored = StoredGraph({{"h", "a"}, {"h", "b"}, {"a", "b"}, {"b", "base"}});
  Merge(*stored.Peek());
  // The file's states lie between b and a, and the root's between h and the run. No state lies
  // between b and h, so nothing holds the skipping edge.
  CSlnDoItemSync* file = run.Item("file");
  run.Place(file, 0, Session("b"), Session("a"));
  run.Place(file, 1, Session("b"), Session("a"));
  run.Place(run.root.Peek(), 0, Session("h"), Session("run"));
  run.job->CleanUpJoinedGraph();
  ASSERT_FALSE(HasPendingError());
  EXPECT_EQ(EdgesOf(*Joined(), Session("h")), std::vector<CID>{Session("a")});
  EXPECT_EQ(EdgesOf(*Joined(), Session("a")), std::vector<CID>{Session("b")});
}

TEST_F(CleanUp, AnEdgeAStoredStateUsesStaysThoughItSkipsALevel) {
  CTTPtr<CSyncGraph> stored = StoredGraph({{"h", "a"}, {"h", "b"}, {"a", "b"}, {"b", "base"}});
  Merge(*stored.Peek());
  // The same graph as before, but one copy's state now runs from b to h. A single folder is enough
  // to keep that edge.
  run.Place(run.Item("file"), 0, Session("b"), Session("h"));
  run.job->CleanUpJoinedGraph();
  EXPECT_EQ(EdgesOf(*Joined(), Session("h")).size(), 2u);
}

// oldSessions is the length of the chain before the clean-up, left the number of its nodes
// expected after it.
struct CandidateCase {
  int oldSessions;
  size_t left;
};

// GoogleTest finds this function by the argument's namespace and uses it to describe the parameter
// in its output.
void PrintTo(const CandidateCase& c, std::ostream* os) {
  *os << c.oldSessions << " old sessions, " << c.left << " left";
}

class Candidates : public testing::TestWithParam<CandidateCase> {};

// A chain of sessions no stored state uses: 32 of them may stay.
TEST_P(Candidates, AtMost32RemovableNodesStay) {
  RunJob run;
  run.job->m_CurSessionID = Session("run");
  run.job->CreateJoinedGraph();
  std::vector<std::pair<std::string, std::string>> edges;
  const int count = GetParam().oldSessions;
  // Each session leads to the next and the last one to the base: a count of 3 gives old0 to old1,
  // old1 to old2, old2 to base.
  for (int i = 0; i < count; ++i)
    edges.emplace_back("old" + std::to_string(i),
                       i + 1 < count ? "old" + std::to_string(i + 1) : "base");
  CTTPtr<CSyncGraph> stored = StoredGraph(edges);
  run.job->MergeSingleGraph(*stored.Peek());
  run.job->GetJoinedGraph()->RecalculateNodeLevels();
  // The only stored state lies between the base and the run, so the whole chain is out of use.
  run.Place(run.root.Peek(), 0, BaseSessionID, Session("run"));
  run.job->CleanUpJoinedGraph();
  ASSERT_FALSE(HasPendingError());
  // For 40 old sessions 8 have to go, and 32 + 2 = 34 nodes remain; for 31 none goes and 33
  // remain.
  CSyncGraph* joined = run.job->GetJoinedGraph();
  // Besides the removable ones: the head and the base session.
  EXPECT_EQ(joined->GetAllNodesMap()->GetCount(), static_cast<int32_t>(GetParam().left + 2));
  EXPECT_NE(joined->FindNode(BaseSessionID), nullptr);
  EXPECT_NE(joined->GetHead(), nullptr);
}

// One below the limit, exactly on it, and well above it.
INSTANTIATE_TEST_SUITE_P(Counts, Candidates,
                         testing::Values(CandidateCase{31, 31}, CandidateCase{32, 32},
                                         CandidateCase{40, 32}));

}  // namespace
