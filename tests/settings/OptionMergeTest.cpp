/*
 * Merges small option trees written as text and checks both the resulting tree and the order in
 * which change events fire. Each case in the table goes through one parameterised test: parse
 * target and source, subscribe a recorder to the target, merge, then compare the rendered text and
 * the recorded senders. Further tests call the child merge directly, merge with a null source, and
 * let a handler supply the new child. The recorder is attached after parsing, so building the
 * trees leaves no events in it.
 */
#include <gtest/gtest.h>

#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/options/OptionRecord.h"
#include "tests/settings/OptionTestSupport.h"

namespace qv::test {
namespace {

// The merged text carries no merge modes, because RenderTree leaves them out. An empty event list
// means that the merge must be silent.
struct MergeCase {
  const char* label;
  const char* target;  // merge modes after '#'
  const char* source;
  const char* merged;
  std::vector<std::string> events;  // the senders, in firing order
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const MergeCase& merge, std::ostream* out) { *out << merge.label; }

// In the first case B goes from 2 to 5 and D from 4 to 6. X exists only in the source and R has
// mode 0, so X is not added. R fires once, last, although two changes happened below it.
const MergeCase kMergeCases[] = {
    {"values by name, at any depth",
     "R{A=1,B=2,C{D=4}}",
     "R{A=1,B=5,C{D=6},X=9}",
     "R{A=1,B=5,C{D=6}}",
     {"B", "D", "C", "R"}},
    {"options the source lacks keep their values silently",
     "R{A=1,B=2}",
     "R{A=1}",
     "R{A=1,B=2}",
     {}},
    {"an equal source changes nothing", "R{A=1,L#3{a=1}}", "R{A=1,L{a=1}}", "R{A=1,L{a=1}}", {}},
    {"a match is searched in the subtree of the parent's match",
     "R{P{x=1},Q{x=2}}",
     "R{Q{x=6},P{x=5}}",
     "R{P{x=5},Q{x=6}}",
     {"x", "P", "x", "Q", "R"}},
    {"the match may lie deeper in the source", "R{A=1}", "R{G{A=3}}", "R{A=3}", {"A", "R"}},
    {"mode 0 takes no children", "R{L{a=1}}", "R{L{a=2,b=3}}", "R{L{a=2}}", {"a", "L", "R"}},
    {"mode 1 adds the source's children and keeps its own",
     "R{L#1{a=1,k=7}}",
     "R{L{a=2,b=3}}",
     "R{L{a=2,k=7,b=3}}",
     {"a", "L", "R"}},
    {"mode 3 also removes the children the source lacks",
     "R{L#3{a=1,k=7}}",
     "R{L{a=2,b=3}}",
     "R{L{a=2,b=3}}",
     {"a", "L", "R"}},
    {"mode 3 with an empty source list removes every child",
     "R{L#3{a=1}}",
     "R{L}",
     "R{L}",
     {"L", "R"}},
    {"mode 1 with an empty source list keeps every child", "R{L#1{a=1}}", "R{L}", "R{L{a=1}}", {}},
    {"a list's value is the source's after its children merged",
     "R{L#1=x{a=1}}",
     "R{L=y{b=2}}",
     "R{L=y{a=1,b=2}}",
     {"L", "R"}},
};

class OptionMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(OptionMerge, EachChangedNodeFiresOnceAfterItsSubtree) {
  ScopedErrorContext context;
  const MergeCase& test = GetParam();
  const COptionNodePtr target = ParseTree(test.target);
  const COptionNodePtr source = ParseTree(test.source);
  const CTTPtr<CRecorder> recorder = MakeRecorder();
  // Nodes that exist at this point get an event and a subscription. The child b that mode 1 adds
  // later has neither, so the expected senders are a, L and R.
  WatchTree(target.Peek(), recorder.Peek());
  // What each node's subtree looks like when the node fires.
  std::vector<std::string> subtreesWhenFired;
  // The subtree is rendered inside the event, since a later look at the tree would show the final
  // state even for a node that fired too early.
  recorder.Peek()->m_Answer = [&](DaValueList& in, DaValueList&) {
    subtreesWhenFired.push_back(RenderTree(OptionNodeOf(in.LookupByKey(PR_Sender))));
  };

  target.Peek()->CopyValuesByName(source.Peek());

  EXPECT_EQ(RenderTree(target.Peek()), test.merged);
  EXPECT_EQ(recorder.Peek()->Senders(), test.events);
  const std::vector<std::string> senders = recorder.Peek()->Senders();
  for (size_t i = 0; i < senders.size(); ++i) {
    // GetByName returns the first match in depth-first order, so the name x, which one case uses
    // twice, can't be tied to its event and is left out.
    const COptionNodePtr fired = target.Peek()->GetByName(senders[i]);
    if (fired.Peek() && senders[i] != "x") {
      EXPECT_EQ(subtreesWhenFired[i], RenderTree(fired.Peek()))
          << senders[i] << " fired before its subtree was done";
    }
  }
  EXPECT_FALSE(target.Peek()->m_bCopying);
  EXPECT_FALSE(context.HasError());
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionMerge, ::testing::ValuesIn(kMergeCases),
                         [](const ::testing::TestParamInfo<MergeCase>& param) {
                           // Test names may not hold spaces or punctuation, so the index is used
                           // instead of the label. Inserting a case renames those after it.
                           return "Case" + std::to_string(param.index);
                         });

// Called directly, the merge doesn't gather events: the new value of a climbs to L at once, and
// adding b fires L a second time.
TEST(OptionMergeAlone, MergingChildrenOutsideAMergeTellsEachChange) {
  ScopedErrorContext context;
  const COptionNodePtr target = ParseTree("L#1{a=1}");
  const CTTPtr<CRecorder> recorder = MakeRecorder();
  WatchTree(target.Peek(), recorder.Peek());
  target.Peek()->MergeChildrenByName(ParseTree("L{a=2,b=3}").Peek());
  EXPECT_EQ(RenderTree(target.Peek()), "L{a=2,b=3}");
  EXPECT_EQ(recorder.Peek()->Senders(), (std::vector<std::string>{"a", "L", "L"}));
}

// A null source is not an empty one: in mode 3 L itself leaves R, while K in mode 1 stays.
TEST(OptionMergeAlone, MergingWithNoSourceRemovesTheNodeInMode3) {
  const COptionNodePtr tree = ParseTree("R{L#3{a=1},K#1}");
  tree.Peek()->GetByName("L").Peek()->MergeChildrenByName(nullptr);
  tree.Peek()->GetByName("K").Peek()->MergeChildrenByName(nullptr);
  EXPECT_EQ(RenderTree(tree.Peek()), "R{K}");
}

// The handler answers with a node named made that has no value, so the name entry and the value 5
// in the result must come from the source.
TEST(OptionMergeAlone, ANewChildHandlerMakesTheCopiesOfNewChildren) {
  ScopedErrorContext context;
  const COptionNodePtr target = ParseTree("R{L#1}");
  const CTTPtr<CRecorder> maker = MakeRecorder();
  maker.Peek()->m_Answer = [](DaValueList&, DaValueList& out) {
    out.Add(DaValue(MakeNode(C_COptionNode, "made", "")));
  };
  target.Peek()->GetByName("L").Peek()->m_wpNewChildHandler.Assign(maker.Peek());
  target.Peek()->CopyValuesByName(ParseTree("R{L{entry=5{sub=6}}}").Peek());
  EXPECT_EQ(RenderTree(target.Peek()), "R{L{entry=5}}")
      << "the made node takes name and value, then merges by mode 0";
}

}  // namespace
}  // namespace qv::test
