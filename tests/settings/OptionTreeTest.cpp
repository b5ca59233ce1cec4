/*
 * Tests the option tree node by node: values and their change events, searching, moving, inserting
 * and removing children, copying, comparing and localising, then the special node classes and the
 * methods that pages call by key. The first part shares a fixture with a small tree in which R
 * holds A and D, A holds B, and B holds C, so a change at C has three ancestors to climb. Most
 * checks compare the rendered tree and the recorded senders. A test subscribes the recorder only
 * once its setup is done, since changes made earlier would otherwise show up among the events.
 */
#include <gtest/gtest.h>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "settings/model/SettingsKeys.h"
#include "settings/options/BaseSettings.h"
#include "settings/options/CVRTOptionNode.h"
#include "settings/options/FilterOptionNode.h"
#include "settings/options/IDOptionNode.h"
#include "settings/options/OptionRecord.h"
#include "tests/settings/OptionTestSupport.h"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

std::string Text(const DaValue& value) { return StringObjectText(value); }

// Returns a bare pointer after the temporary holder is gone, so the tree itself must keep the node
// alive. A name that isn't found gives null.
COptionNode* Child(COptionNode* node, const char* name) { return node->GetByName(name).Peek(); }

// Members are initialised in the order of their declaration: the root has to come before the four
// pointers, which are looked up in it and stay valid while it holds the nodes.
class OptionTree : public ::testing::Test {
 protected:
  ScopedErrorContext context;
  CTTPtr<CRecorder> recorder = MakeRecorder();
  COptionNodePtr root = ParseTree("R=r{A=1{B=2{C=3}},D=4}");
  COptionNode* a = Child(root.Peek(), "A");
  COptionNode* b = Child(root.Peek(), "B");
  COptionNode* c = Child(root.Peek(), "C");
  COptionNode* d = Child(root.Peek(), "D");
};

TEST_F(OptionTree, SettingTheSameValueTellsNobodyAndZeroesTheCount) {
  WatchTree(root.Peek(), recorder.Peek());
  c->m_nChangeCount = 5;
  // The result is 1 although nothing changed, so it can't be used to detect a change.
  EXPECT_EQ(c->SetValue("3"), 1);
  // Setting an equal value still has an effect: the count goes from 5 back to 0.
  EXPECT_EQ(c->m_nChangeCount, 0u);
  EXPECT_FALSE(c->m_bChanged);
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());
}

TEST_F(OptionTree, AChangeFiresOnTheNodeAndEveryAncestorNearestFirst) {
  WatchTree(root.Peek(), recorder.Peek());
  // Held across the change to show that SetValue installs a new string object instead of writing
  // into the old one, which others may still hold.
  const CSPtr before = c->GetValue();
  EXPECT_EQ(c->SetValue("33"), 1);
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"C", "B", "A", "R"}));
  // The key is built from the node's name, here C, as ChangeEventKeyOf does it.
  EXPECT_EQ(recorder.Peek()->m_Calls[0].method, CID("M_OnCChanged"));
  EXPECT_EQ(Text(DaValue(before)), "3") << "holders of the old value string keep the old text";
  EXPECT_NE(c->GetValue().Get(), before.Get());
  EXPECT_TRUE(c->m_bChanged);
  for (COptionNode* node : std::initializer_list<COptionNode*>{c, b, a, root.Peek()})
    EXPECT_EQ(node->m_nChangeCount, 1u) << node->NameText();
  EXPECT_TRUE(b->m_bChildChanged);
  // D is not on the path from C to the root, so its count stays at 0.
  EXPECT_EQ(d->m_nChangeCount, 0u);
}

// Only the root gets a change key here. C, B and A have none, yet the change must pass through
// them and reach R.
TEST_F(OptionTree, NodesWithoutAChangeKeyAreClimbedSilently) {
  AddEventHandler(root.Peek(), ChangeEventKeyOf("R"), recorder.Peek());
  root.Peek()->m_cidChangeEvent = ChangeEventKeyOf("R");
  c->SetValue("x");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"R"}));
}

// GetByName also matches the node it starts from, minds upper and lower case, and finds nothing
// for an empty name. GetByValue looks one level down: "4" finds D, but "3" belongs to C, two
// levels further down.
TEST_F(OptionTree, GetByNameSearchesDepthFirstAndGetByValueOnlyTheChildren) {
  EXPECT_EQ(root.Peek()->GetByName("C").Peek(), c);
  EXPECT_EQ(root.Peek()->GetByName("R").Peek(), root.Peek());
  EXPECT_EQ(root.Peek()->GetByName("c").Peek(), nullptr);
  EXPECT_EQ(root.Peek()->GetByName("").Peek(), nullptr);
  EXPECT_EQ(root.Peek()->GetByValue("4").Peek(), d);
  EXPECT_EQ(root.Peek()->GetByValue("3").Peek(), nullptr);
  root.Peek()->SetName("");
  EXPECT_EQ(root.Peek()->GetByName("C").Peek(), nullptr)
      << "a node without a name hides its subtree";
}

// A move that can't happen returns false and tells nobody: A is already first, D already last, and
// C is not a direct child of R. Each of the three moves that succeed fires R once and adds one to
// its count.
TEST_F(OptionTree, MovingChildren) {
  WatchTree(root.Peek(), recorder.Peek());
  EXPECT_FALSE(root.Peek()->MoveNodeUp(a));
  EXPECT_FALSE(root.Peek()->MoveNodeDown(d));
  EXPECT_FALSE(root.Peek()->MoveNodeLast(d));
  EXPECT_FALSE(root.Peek()->MoveNodeUp(c)) << "not a child";
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());
  EXPECT_TRUE(root.Peek()->MoveNodeUp(d));
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{D=4,A=1{B=2{C=3}}}");
  EXPECT_TRUE(root.Peek()->MoveNodeLast(d));
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{A=1{B=2{C=3}},D=4}");
  EXPECT_TRUE(root.Peek()->MoveNodeDown(a));
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{D=4,A=1{B=2{C=3}}}");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"R", "R", "R"}));
  EXPECT_EQ(root.Peek()->m_nChangeCount, 3u);
  // Checked before the null call below, which does report an error. A node that isn't a child is
  // merely refused, but a null node is an error.
  EXPECT_FALSE(context.HasError());
  EXPECT_FALSE(root.Peek()->MoveNodeUp(nullptr));
  EXPECT_TRUE(HasErrorText(context, "COptionNode::MoveNodeUp"));
}

TEST_F(OptionTree, InsertingAndRemovingChildren) {
  const COptionNodePtr first = MakeNode(C_COptionNode, "F");
  const COptionNodePtr middle = MakeNode(C_COptionNode, "M");
  const COptionNodePtr last = MakeNode(C_COptionNode, "L");
  const COptionNodePtr stranger = MakeNode(C_COptionNode, "S");
  // The second argument is the child to insert in front of. Null puts the node first, and a node
  // that isn't a child, such as stranger, puts it last, which gives F, A, M, D, L.
  root.Peek()->InsertChildNode(first.Peek(), nullptr);
  root.Peek()->InsertChildNode(middle.Peek(), d);
  root.Peek()->InsertChildNode(last.Peek(), stranger.Peek());
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{F,A=1{B=2{C=3}},M,D=4,L}");
  EXPECT_EQ(middle.Peek()->GetParent().Peek(), root.Peek());

  // Subscribed only now, so the insertions above are not recorded and the inserted nodes have a
  // change key too.
  WatchTree(root.Peek(), recorder.Peek());
  EXPECT_TRUE(root.Peek()->RemoveChildNode(middle.Peek()));
  EXPECT_FALSE(root.Peek()->RemoveChildNode(stranger.Peek()));
  root.Peek()->RemoveChildByName("F");
  // Removing an absent name does nothing, and neither does removing stranger, so the two
  // successful removals account for the two events.
  root.Peek()->RemoveChildByName("nothing");
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{A=1{B=2{C=3}},D=4,L}");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"R", "R"}));

  // A removed node keeps its parent: its changes still climb there.
  recorder.Peek()->m_Calls.clear();
  middle.Peek()->SetValue("changed");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"M", "R"}));
}

// The new node starts unchanged even though it was given a value, while its parent counts as
// changed because its list of children grew.
TEST_F(OptionTree, CreateChildNodeGivesTheNewNodeItsRecordWithoutAChange) {
  const COptionNodePtr created =
      d->CreateChildNode(C_CIntOptionNode, "N", kNodeTypeEdit, CID("caption_key"), NullCID, "12");
  ASSERT_NE(created.Peek(), nullptr);
  EXPECT_EQ(created.Peek()->GetClassKey(), C_CIntOptionNode);
  // The cast relies on the class key checked just above.
  EXPECT_EQ(static_cast<CIntOptionNode*>(created.Peek())->IntValue(), 12);
  EXPECT_EQ(created.Peek()->m_nNodeType, kNodeTypeEdit);
  EXPECT_EQ(created.Peek()->m_cidCaption, CID("caption_key"));
  EXPECT_TRUE(created.Peek()->m_cidDescription.IsNull());
  EXPECT_FALSE(created.Peek()->m_bChanged);
  EXPECT_TRUE(d->m_bChanged);
  // The first argument is the sibling to stand in front of, so P comes before N.
  const COptionNodePtr before =
      d->CreateChildNodeBefore(created.Peek(), C_COptionNode, "P", 0, NullCID, NullCID, "");
  EXPECT_EQ(RenderTree(d), "D=4{P,N=12}");
}

// The first call passes the node alone, the second the node and the number 1. A handler has to
// tell them apart by the number of values, or it will do its work twice.
TEST_F(OptionTree, TheChildAddedHandlerHearsOfEveryChildTwice) {
  root.Peek()->m_wpChildAddedHandler.Assign(recorder.Peek());
  const COptionNodePtr added = MakeNode(C_COptionNode, "X");
  root.Peek()->AddChildNode(added.Peek());
  const auto& calls = recorder.Peek()->m_Calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].in.Count(), 1u);
  EXPECT_EQ(calls[0].in[0].GetPtr(), added.Peek());
  ASSERT_EQ(calls[1].in.Count(), 2u);
  EXPECT_EQ(calls[1].in[1].GetInt(), 1);
}

TEST_F(OptionTree, AddNewChildAsksTheHandler) {
  EXPECT_EQ(root.Peek()->AddNewChild(nullptr, nullptr).Peek(), nullptr) << "no handler, no child";
  const COptionNodePtr made = MakeNode(C_COptionNode, "New");
  recorder.Peek()->m_Answer = [&](DaValueList&, DaValueList& out) { out.Add(DaValue(made)); };
  root.Peek()->m_wpNewChildHandler.Assign(recorder.Peek());
  // The second argument gives the place: the new node goes in front of A and so becomes the first
  // child.
  EXPECT_EQ(root.Peek()->AddNewChild(nullptr, a).Peek(), made.Peek());
  EXPECT_EQ(recorder.Peek()->m_Calls.at(0).in[0].GetPtr(), root.Peek())
      << "asked with the node itself";
  EXPECT_EQ(RenderTree(root.Peek()), "R=r{New,A=1{B=2{C=3}},D=4}");

  // The answer is a number instead of a node. It must give a null result and one violated check,
  // not a child.
  recorder.Peek()->m_Answer = [](DaValueList&, DaValueList& out) { out.Add(7); };
  // Taken beforehand so that the test depends on the difference and not on how many checks failed
  // earlier.
  const uint64_t checks = ViolatedCheckCount();
  EXPECT_EQ(root.Peek()->AddNewChild(nullptr, nullptr).Peek(), nullptr);
  EXPECT_EQ(ViolatedCheckCount(), checks + 1);
}

// Covers three ways to get the copy. Without a handler the whole subtree is copied into new
// objects, each with its new parent. A handler may answer COMMAND_IGNORE, and nothing is added. Or
// it answers with a node of its own, which is then filled from the source.
TEST_F(OptionTree, CreateCopyAndAddNode) {
  const COptionNodePtr source = ParseTree("S=s{T=t}");
  d->CreateCopyAndAddNode(source.Peek());
  EXPECT_EQ(RenderTree(d), "D=4{S=s{T=t}}");
  const COptionNode* copy = Child(d, "S");
  EXPECT_NE(copy, source.Peek());
  EXPECT_EQ(copy->GetParent().Peek(), d);
  EXPECT_EQ(Child(d, "T")->GetParent().Peek(), copy);

  recorder.Peek()->m_Answer = [](DaValueList&, DaValueList& out) { out.Add(COMMAND_IGNORE); };
  b->m_wpNewChildHandler.Assign(recorder.Peek());
  b->CreateCopyAndAddNode(source.Peek());
  EXPECT_EQ(RenderTree(b), "B=2{C=3}");
  // The handler is asked with three values: the parent, the key PR_SOURCE and the source node, so
  // it can choose its answer by what is to be copied.
  const DaValueList& asked = recorder.Peek()->m_Calls.at(0).in;
  EXPECT_EQ(asked[0].GetPtr(), b);
  EXPECT_TRUE(asked[1].IsKeyEqual(PR_SOURCE));
  EXPECT_EQ(asked[2].GetPtr(), source.Peek());

  // The made node already has a child T. Without a merge mode a merge adds no children, so T is
  // here to receive the value t.
  const COptionNodePtr made = ParseTree("Made{T}");
  recorder.Peek()->m_Answer = [&](DaValueList&, DaValueList& out) { out.Add(DaValue(made)); };
  b->CreateCopyAndAddNode(source.Peek());
  EXPECT_EQ(RenderTree(b), "B=2{C=3,S=s{T=t}}") << "named and valued from the source, then merged";
}

// The returned position is where the next search should start: after finding A it is D's position.
// The last child returns its own position, so a loop that just continues from there would find D
// again and not end.
TEST_F(OptionTree, GetNextNodeByInternalType) {
  a->m_nInternalType = 7;
  d->m_nInternalType = 7;
  COptionNodePtr found;
  CUnivList* children = root.Peek()->GetChildList();
  Position next = root.Peek()->GetNextNodeByInternalType(7, children->GetHeadPosition(), found);
  EXPECT_EQ(found.Peek(), a);
  EXPECT_EQ(next, children->GetTailPosition());
  next = root.Peek()->GetNextNodeByInternalType(7, next, found);
  EXPECT_EQ(found.Peek(), d);
  EXPECT_EQ(next, children->GetTailPosition()) << "the last child answers its own position";
  // No match gives a null position and leaves the output argument alone, so the position must be
  // tested before found is used.
  EXPECT_EQ(root.Peek()->GetNextNodeByInternalType(9, children->GetHeadPosition(), found), nullptr);
  EXPECT_EQ(found.Peek(), d) << "left as it was";
}

// A is watched and has a parent, yet clearing it fires nothing. It also loses its parent and
// change key, so later changes to it no longer reach R.
TEST_F(OptionTree, ClearKeepsTheObjectButEmptiesIt) {
  WatchTree(root.Peek(), recorder.Peek());
  a->m_cidCaption = CID("some_caption");
  a->Clear();
  EXPECT_EQ(a->NameText(), "");
  EXPECT_EQ(a->ValueText(), "");
  EXPECT_TRUE(a->m_cidCaption.IsNull());
  EXPECT_TRUE(a->m_cidChangeEvent.IsNull());
  EXPECT_EQ(a->GetParent().Peek(), nullptr);
  EXPECT_EQ(a->GetChildList()->GetCount(), 0);
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());
}

TEST_F(OptionTree, EquivalenceComparesShapeNamesAndValues) {
  // With ignoreNames set, shape and values still have to agree: renaming C to X is accepted, but
  // changing its value to 9 or leaving it out is not.
  struct Case {
    const char* other;
    bool ignoreNames;
    bool equivalent;
  };
  const Case cases[] = {
      {"R=r{A=1{B=2{C=3}},D=4}", false, true},  {"R=r{A=1{B=2{C=9}},D=4}", false, false},
      {"R=r{A=1{B=2{X=3}},D=4}", false, false}, {"R=r{A=1{B=2{X=3}},D=4}", true, true},
      {"R=r{A=1{B=2},D=4}", false, false},      {"R=r{A=1{B=2{File_TimeString}},D=4}", true, false},
  };
  for (const Case& test : cases) {
    COptionNodePtr found;
    const COptionNodePtr other = ParseTree(test.other);
    // The last argument is empty here, and File_TimeString gets no special treatment: the last
    // case fails because that node has no value where C has 3.
    EXPECT_EQ(root.Peek()->IsEquivalent(other.Peek(), test.ignoreNames, found, {}), test.equivalent)
        << test.other;
  }
  COptionNodePtr found;
  // The name x is ignored and the value 2 selects B. The child named File_TimeString then stands
  // for whatever B contains.
  const COptionNodePtr pattern = ParseTree("x=2{File_TimeString}");
  EXPECT_TRUE(root.Peek()->FindEquivalentNode(pattern.Peek(), found));
  EXPECT_EQ(found.Peek(), b) << "the wildcard matches any content";
  EXPECT_FALSE(root.Peek()->FindEquivalentNode(ParseTree("x=5").Peek(), found));
}

// C has a caption key, so its old text is replaced; the expected text is the key's own name. D has
// no key, so the text set by hand survives.
TEST_F(OptionTree, LocalizeRecursiveTakesTextsOnlyForKeys) {
  c->m_cidCaption = CID("option_caption");
  c->m_spCaption = NewStringObject("old");
  d->m_spCaption = NewStringObject("kept");
  root.Peek()->LocalizeRecursive();
  EXPECT_EQ(Text(DaValue(c->GetCaption())), "option_caption");
  EXPECT_EQ(Text(DaValue(d->GetCaption())), "kept");
}

// ---- The node classes ----

TEST(OptionNodeClasses, IntegerNodesReadTheirTextAsANumberAndKeepTheText) {
  struct Case {
    const char* text;
    int64_t number;
  };
  // Leading spaces and a sign are accepted, and reading stops at the first character that is not a
  // digit, so "  -7 apples" gives -7. Text without a leading number gives 0, and a number too
  // large for 64 bits gives the largest one.
  const Case cases[] = {{"42", 42}, {"  -7 apples", -7},
                        {"+5", 5},  {"run.sh", 0},
                        {"", 0},    {"99999999999999999999", INT64_MAX}};
  // One node serves all cases, so a number left over from the case before would show: "run.sh"
  // must give 0 right after "+5" gave 5.
  const COptionNodePtr node = MakeNode(C_CIntOptionNode, "I");
  auto* integer = static_cast<CIntOptionNode*>(node.Peek());
  for (const Case& test : cases) {
    integer->SetValue(test.text);
    EXPECT_EQ(integer->IntValue(), test.number) << test.text;
    EXPECT_EQ(integer->ValueText(), test.text);
  }
}

// Setting the number already shown keeps the same string object, tells nobody and zeroes the
// change count, just as SetValue does for an equal text.
TEST(OptionNodeClasses, SetIntValueChangesOnlyWhatItShows) {
  ScopedErrorContext context;
  const COptionNodePtr parent = ParseTree("P");
  const COptionNodePtr node = MakeNode(C_CIntOptionNode, "I", "15");
  parent.Peek()->AddChildNode(node.Peek());
  const CTTPtr<CRecorder> recorder = MakeRecorder();
  WatchTree(parent.Peek(), recorder.Peek());
  auto* integer = static_cast<CIntOptionNode*>(node.Peek());
  const CSPtr shown = integer->GetValue();
  integer->m_nChangeCount = 4;
  EXPECT_EQ(integer->SetIntValue(15), 15);
  EXPECT_EQ(integer->GetValue().Get(), shown.Get());
  EXPECT_EQ(integer->m_nChangeCount, 0u);
  EXPECT_TRUE(recorder.Peek()->m_Calls.empty());
  EXPECT_EQ(integer->SetIntValue(-3), -3);
  EXPECT_EQ(integer->ValueText(), "-3");
  EXPECT_EQ(Text(DaValue(shown)), "15");
  EXPECT_EQ(recorder.Peek()->Senders(), (Names{"I", "P"}));
  // Stores the number's own text, "2000", and drops the rest, whereas SetValue would keep the
  // whole text.
  EXPECT_EQ(integer->SetIntValueFromText("2000 and more"), 2000);
  EXPECT_EQ(integer->ValueText(), "2000");
}

TEST(OptionNodeClasses, KeyNodesShowTheirKeyAsHexadecimalDigits) {
  ScopedErrorContext context;
  const COptionNodePtr node = MakeNode(C_CIDOptionNode, "K");
  auto* id = static_cast<CIDOptionNode*>(node.Peek());
  const std::string nullText = IDToHexText(NullCID);
  EXPECT_TRUE(id->IDValue().IsNull());
  EXPECT_EQ(id->ValueText(), nullText);

  // Arguments come first as key and value pairs, and the method key is the last entry.
  DaValueList in{PR_Def, DaValue(NewStringObject("")), M_SetNodeValue}, out;
  Invoke(node.Peek(), in, out);
  EXPECT_TRUE(out.IsEmpty()) << "the empty text is refused";
  EXPECT_EQ(id->ValueText(), nullText);

  const CID key("DIRECTION_OMBRIX");
  const std::string upper = IDToHexText(key);
  std::string lower = upper;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(id->SetValue(upper), 1);
  EXPECT_EQ(id->IDValue(), key);
  // Both spellings mean the same key, so the call succeeds but the stored text remains in upper
  // case.
  EXPECT_EQ(id->SetValue(lower), 1);
  EXPECT_EQ(id->ValueText(), upper) << "the same key in lower case keeps the old text";
  EXPECT_EQ(id->SetIDValue(CID("another_key")), CID("another_key"));
  EXPECT_EQ(id->ValueText(), IDToHexText(CID("another_key")));
  EXPECT_FALSE(context.HasError());
}

// Both kinds of slash separate parts, and empty parts are dropped, so a doubled or trailing slash
// adds nothing. A leading slash sets m_bRooted to 1; "/" alone is therefore rooted but has no
// parts.
TEST(OptionNodeClasses, FilterNodesSplitTheirMaskIntoPathParts) {
  struct Case {
    const char* mask;
    std::vector<std::string> parts;
    int32_t rooted;
  };
  const Case cases[] = {
      {"\\Docs\\\\a\\*.txt", {"Docs", "a", "*.txt"}, 1},
      {"*.tmp", {"*.tmp"}, 0},
      {"/", {}, 1},
      {"a/b/", {"a", "b"}, 0},
      {"", {}, 0},
  };
  const COptionNodePtr node = MakeNode(C_CFilterOptionNode, "F", "x");
  auto* filter = static_cast<CFilterOptionNode*>(node.Peek());
  // The node is reused, so the parts and the rooted flag of the previous mask must be replaced,
  // even by an empty mask.
  for (const Case& test : cases) {
    filter->SetValue(test.mask);
    EXPECT_EQ(filter->m_lMaskParts, test.parts) << test.mask;
    EXPECT_EQ(filter->m_bRooted, test.rooted) << test.mask;
  }
}

TEST(OptionNodeClasses, ChoiceNodesPresentTheirSharedChoicesAsChildren) {
  const COptionNodePtr node = MakeNode(C_CCVRTOptionNode, "V", "2");
  auto* choice = static_cast<CCVRTOptionNode*>(node.Peek());
  // There is no child list at all until choices are set, so callers must expect null here.
  EXPECT_EQ(choice->GetChildList(), nullptr);
  const COptionNodePtr choices = ParseTree("list{one=1,two=2}");
  choice->SetChoices(choices.Peek()->GetChildList());
  // The node found is the very one in the choices tree: the list is shared and not copied.
  EXPECT_EQ(choice->GetByValue("2").Peek(), Child(choices.Peek(), "two"));
  // Unlike the plain node's Clear, this leaves the value, the name and the choices in place.
  choice->Clear();
  EXPECT_EQ(choice->GetChildList()->GetCount(), 2) << "the shared choices stay";
  EXPECT_EQ(choice->ValueText(), "2");
  DaValueList in{M_GetNodeName}, out;
  Invoke(node.Peek(), in, out);
  EXPECT_EQ(Text(out.LookupByKey(PR_Def)), "V");
}

// ---- What the pages ask ----

TEST_F(OptionTree, PageMethods) {
  // Calls a node the way a page does, with the method key last in the list, and returns what the
  // node wrote to its output.
  const auto call = [](COptionNode* node, std::initializer_list<DaValue> in) {
    DaValueList list(in), out;
    Invoke(node, list, out);
    return out;
  };
  EXPECT_EQ(Text(call(a, {M_GetNodeValue}).LookupByKey(PR_Def)), "1");
  EXPECT_EQ(call(a, {M_GetNodeType}).LookupByKey(PR_Def).GetInt(), 0);
  EXPECT_EQ(call(b, {M_GetNodeParent}).LookupByKey(PR_Def).GetPtr(), a);
  // The parent is answered as a weak reference, so holding the answer doesn't keep the parent
  // alive.
  EXPECT_TRUE(call(b, {M_GetNodeParent}).LookupByKey(PR_Def).IsWeak());
  EXPECT_EQ(Text(call(a, {M_GetNodeDescription}).LookupByKey(PR_Def)), "");
  EXPECT_EQ(call(root.Peek(), {M_GetFirstItem}).LookupByKey(PR_Def).GetPtr(), a);
  EXPECT_EQ(call(root.Peek(), {M_GetLastItem}).LookupByKey(PR_Def).GetPtr(), d);
  // Asks for the child after A, which is passed as the PR_Def argument.
  EXPECT_EQ(
      call(root.Peek(), {PR_Def, DaValue::Strong(a), M_GetNextItem}).LookupByKey(PR_Def).GetPtr(),
      d);
  // Searches for the entry itself, because the output must lack PR_Def completely and not hold a
  // null value.
  EXPECT_EQ(call(c, {M_GetFirstItem}).FindByKey(PR_Def), nullptr)
      << "an empty child list answers nothing";
  // The index counts from 0 and may arrive as text: "1" is the second child, D.
  EXPECT_EQ(call(root.Peek(), {PR_Def, DaValue(NewStringObject("1")), M_GetNodeByIndex})
                .LookupByKey(PR_Def)
                .GetPtr(),
            d);
  EXPECT_EQ(call(root.Peek(), {PR_Def, 0, M_GetNodeByIndex}).LookupByKey(PR_Def).GetPtr(), a);
  // R has two children, so index 5 is past the end.
  EXPECT_FALSE(call(root.Peek(), {PR_Def, 5, M_GetNodeByIndex}).LookupByKey(PR_Def).IsNotNull());
  EXPECT_EQ(call(root.Peek(), {PR_Def, DaValue(NewStringObject("C")), M_GetNodeByName})
                .LookupByKey(PR_Def)
                .GetPtr(),
            c);
  EXPECT_EQ(call(root.Peek(), {PR_Def, DaValue(NewStringObject("4")), M_GetNodeByValue})
                .LookupByKey(PR_Def)
                .GetPtr(),
            d);
  EXPECT_EQ(call(a, {PR_Def, DaValue::Strong(a), M_IsEquivalentNode}).LookupByKey(PR_Def).GetInt(),
            1);
  EXPECT_EQ(call(a, {PR_Def, DaValue::Strong(d), M_IsEquivalentNode}).LookupByKey(PR_Def).GetInt(),
            0);

  // A number is accepted as well as a text and is stored as the text "17". The answer is the
  // node's own string object, which the comparison of pointers below confirms.
  const DaValueList set = call(d, {PR_Def, 17, M_SetNodeValue});
  EXPECT_EQ(d->ValueText(), "17");
  EXPECT_EQ(set.LookupByKey(PR_Def).GetPtr(), d->GetValue().Get());
  // Has to stand before the next call, which reports an error on purpose because the value is
  // missing.
  EXPECT_FALSE(context.HasError());

  EXPECT_TRUE(call(d, {M_SetNodeValue}).IsEmpty());
  EXPECT_TRUE(HasErrorText(context, "PR_Def parameter is not supplied"));
}

TEST_F(OptionTree, ButtonPressedCallsTheClickHandlerWithTheItem) {
  DaValueList in{M_ButtonPressed}, out;
  Invoke(a, in, out);  // no handler: nothing happens
  a->SetClickHandler(recorder.Peek());
  // The item travels as a PR_Item pair, but the handler receives plain values: the pressed node
  // first, then the 5.
  DaValueList withItem{PR_Item, 5, M_ButtonPressed};
  Invoke(a, withItem, out);
  const DaValueList& called = recorder.Peek()->m_Calls.at(0).in;
  ASSERT_EQ(called.Count(), 2u);
  EXPECT_EQ(called[0].GetPtr(), a);
  EXPECT_EQ(called[1].GetInt(), 5);
  // Both presses used this list, so neither the one without a handler nor the one with it wrote an
  // answer.
  EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
}  // namespace qv::test
