// The solution tree: states and their climb, children by key, status
// attributes, lookups and the end of a node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/controller/SlnDoItemSync.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"

namespace {

// One entry for each state notice a child sends. The child pointer is bare and keeps nothing
// alive, so compare it with nodes the test still holds and don't follow it after the parent may
// have dropped the child.
struct StateNotice {
  CFunc* child;
  int32_t previous;
  int32_t current;
};

// A node that records what its children tell it and what it is asked.
class CRecordingNode : public CSlnWChildMap {
  QV_DECLARE_CLASS(CRecordingNode, CSlnWChildMap)
 public:
  void OnChildPostStateChange(const CSPtr& child, int32_t previous) override {
    // The state is read while the child is still notifying, so a child going 4096 -> 256 -> 0
    // leaves one entry with current 256 and one with current 0.
    notices.push_back({child.Get(), previous, static_cast<CSlnBase*>(child.Get())->CurrentState()});
    // Runs after the entry is stored: a callback that drops the child can't lose the record of its
    // notice.
    if (onNotice) onNotice(child);
  }
  void OnChildStatusAttributeChanged(const CSPtr& child, int32_t index) override {
    attributeNotices.push_back(index);
    if (onNotice) onNotice(child);
  }
  int32_t GetStatusAttribute(int32_t index) override {
    // The slots are 0 to 7; an index outside them reads as 0 instead of running past the array.
    return index >= 0 && index < 8 ? attributes[index] : 0;
  }
  void SetStatusAttribute(int32_t index, int32_t value) override {
    // A write outside the eight slots is dropped, which matches the 0 that reading such an index
    // gives.
    if (index >= 0 && index < 8) attributes[index] = value;
  }

  std::vector<StateNotice> notices;
  std::vector<int32_t> attributeNotices;
  // Empty unless a test sets it. It runs inside the child's own notice, which lets a test change
  // the tree at that moment.
  std::function<void(const CSPtr&)> onNotice;
  int32_t attributes[8] = {};
};

// A node whose stage starts work and waits for it at the odd state below.
class CStagedNode : public CSlnBase {
  QV_DECLARE_CLASS(CStagedNode, CSlnBase)
 public:
  // Stands for a stage that starts work and returns before the work is done. The test plays the
  // end of the work itself, by setting an even state.
  void ContinueToTargetState() override {
    ++starts;
    // The error is added before the state is set, so a failed start still passes through the odd
    // state; the caller has to find the error and bring the node back.
    if (failToStart) AddGeneralError("General Error: the stage failed");
    // The targets used here are even, so one less is odd: target 768 gives 767, the mark of work
    // under way.
    SetCurrentState(m_TargetState - 1);
  }
  int starts = 0;
  bool failToStart = false;
};

// A node with two child slots in members.
class CSlottedNode : public CSlnBase {
  QV_DECLARE_CLASS(CSlottedNode, CSlnBase)
 public:
  CSPtr m_spSlnWorkHorse;
  CSPtr m_spSlnHelper;
  // Registered below with 0 in place of MEMBER_CHILD_SOLUTION, so whatever it holds must not turn
  // up among the children.
  CSPtr m_spNotAChild;
};

}  // namespace

QV_REGISTER_CLASS(CRecordingNode)
QV_REGISTER_CLASS(CStagedNode)
QV_REGISTER_CLASS(CSlottedNode)
QV_REGISTER_MEMBER(CSlottedNode, m_spSlnWorkHorse, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlottedNode, m_spSlnHelper, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlottedNode, m_spNotAChild, CStrongMember, 0)

namespace {

// These keys spell the names of the registered members; a child activated under one of them lands
// in that member. Renaming a member means changing its key here too.
constexpr CID kWorkHorse("m_spSlnWorkHorse");
constexpr CID kHelper("m_spSlnHelper");

template <typename Node>
CTTPtr<Node> NewNode() {
  return MakeNewObject<Node>();
}

TEST(SolutionTree, APlainNodeReachesAnyTargetInOneStep) {
  ScopedErrorContext context;
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> node = NewNode<CSlnBase>();
  EXPECT_EQ(node->CurrentState(), 0);
  EXPECT_EQ(node->TargetState(), 0);
  parent->ActivateChildSolution(CID("node"), node);
  EXPECT_EQ(node->CurrentState(), 256);
  // Activation has already sent its notice for 0 -> 256; clearing it leaves the climb to 4096 as
  // the one entry counted below.
  parent->notices.clear();

  node->SetTargetState(4096);
  EXPECT_EQ(node->CurrentState(), 4096);
  ASSERT_EQ(parent->notices.size(), 1u);
  EXPECT_EQ(parent->notices[0].child, node.Peek());
  EXPECT_EQ(parent->notices[0].previous, 256);

  // A lower target is stored; the state stays.
  node->SetTargetState(768);
  EXPECT_EQ(node->TargetState(), 768);
  EXPECT_EQ(node->CurrentState(), 4096);
  // Setting the state the node already has is no change, so the parent's count stays at 1.
  node->SetCurrentState(4096);
  EXPECT_EQ(parent->notices.size(), 1u);
  EXPECT_FALSE(context.HasError());
}

// Target 768 starts the stage once and leaves 767. While that odd state lasts, asking for 768
// again or for 1024 starts nothing.
TEST(SolutionTree, ANodeInAnOddStateIsNeverPushed) {
  ScopedErrorContext context;
  CTTPtr<CStagedNode> node = NewNode<CStagedNode>();
  node->SetTargetState(768);
  EXPECT_EQ(node->starts, 1);
  EXPECT_EQ(node->CurrentState(), 767);
  node->SetTargetState(768);
  node->SetTargetState(1024);
  EXPECT_EQ(node->starts, 1);
  // The higher target is kept although nothing was started for it; it is where the climb goes once
  // the state is even again.
  EXPECT_EQ(node->TargetState(), 1024);
  // The work ends in an even state: the unchanged target resumes the climb.
  node->SetCurrentState(768);
  // 1024 is already the stored target, yet the call must not return early as unchanged: the state
  // is 768, even and below it, so the stage starts again and leaves 1023.
  node->SetTargetState(1024);
  EXPECT_EQ(node->starts, 2);
  EXPECT_EQ(node->CurrentState(), 1023);
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, AFinishedAsyncOperationResumesOrFallsBackToIdle) {
  CTTPtr<CStagedNode> node = NewNode<CStagedNode>();
  node->SetTargetState(768);
  // 766 is even and below the target 768: the node looks as if its work had ended short of the
  // target, so the finish message has somewhere to climb.
  node->SetCurrentState(766);
  {
    ScopedErrorContext context;
    // The message starts the stage again, which sets 767.
    InvokeGet(node.Peek(), M_OnFinishedAsyncOperation);
    EXPECT_EQ(node->CurrentState(), 767);
    EXPECT_FALSE(context.HasError());
  }
  node->SetCurrentState(766);
  // From here the stage reports an error as it starts. It still sets 767, so the 256 found below
  // comes from the handling of the finish message.
  node->failToStart = true;
  ScopedErrorContext context;
  InvokeGet(node.Peek(), M_OnFinishedAsyncOperation);
  EXPECT_EQ(node->CurrentState(), 256);
  // The stage's error must not reach the caller's context: falling back to 256 is the whole answer
  // to it.
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, ASecondChildUnderATakenKeyReplacesTheFirst) {
  ScopedErrorContext context;
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> first = NewNode<CSlnBase>(), second = NewNode<CSlnBase>();
  parent->ActivateChildSolution(CID("slot"), first);
  // Raised above the activated state, so that its removal has to come down by way of 256 and sends
  // two notices.
  first->SetTargetState(4096);
  parent->notices.clear();

  parent->ActivateChildSolution(CID("slot"), second);
  EXPECT_EQ(first->CurrentState(), 0);
  EXPECT_EQ(first->Parent(), nullptr);
  EXPECT_EQ(second->Parent(), parent.Peek());
  EXPECT_EQ(second->CurrentState(), 256);
  EXPECT_EQ(parent->GetChildSolution(CID("slot")).Get(), second.Peek());
  // The first went down (4096 -> 256 -> 0) before the second came up.
  ASSERT_EQ(parent->notices.size(), 3u);
  EXPECT_EQ(parent->notices[0].child, first.Peek());
  EXPECT_EQ(parent->notices[1].current, 0);
  EXPECT_EQ(parent->notices[2].child, second.Peek());

  // The same child again only activates it again.
  second->SetTargetState(4096);
  // Here the child stands at 4096, so activating it brings it down to 256, and it keeps its place
  // under the key.
  parent->ActivateChildSolution(CID("slot"), second);
  EXPECT_EQ(second->CurrentState(), 256);
  EXPECT_EQ(parent->GetChildSolution(CID("slot")).Get(), second.Peek());
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, NullKeysAndMissingChildrenAreRefused) {
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> child = NewNode<CSlnBase>();
  // Two kinds of null key: a value that holds the null CID, and a value that holds nothing.
  for (const DaValue& key : {DaValue(NullCID), DaValue()}) {
    // A context for each case, so that the error of one refusal can't pass for the error of the
    // next.
    ScopedErrorContext context;
    parent->ActivateChildSolution(key, child);
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "Logic:CSlnBase::ActivateChildSolution"));
  }
  {
    ScopedErrorContext context;
    parent->ActivateChildSolution(CID("slot"), CSPtr());
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "Logic:CSlnBase::ActivateChildSolution"));
  }
  {
    ScopedErrorContext context;
    parent->RemoveChildSolution(DaValue(NullCID));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSlnBase::RemoveChildSolution"));
  }
  // The refusals must come before any change: the child has no parent, and the parent hasn't even
  // made a map for its children.
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(parent->GetChildSolutionsMap().Get(), nullptr);
}

TEST(SolutionTree, ChildrenInMembersAndInAMap) {
  ScopedErrorContext context;
  CTTPtr<CSlottedNode> slotted = NewNode<CSlottedNode>();
  EXPECT_EQ(slotted->GetChildSolutionsMap().Get(), nullptr);
  CTTPtr<CSlnBase> horse = NewNode<CSlnBase>(), helper = NewNode<CSlnBase>();
  // Filled on purpose: the single key and the map size of 2 below hold only if this member is
  // passed over.
  slotted->m_spNotAChild = NewNode<CSlnBase>();
  slotted->ActivateChildSolution(kHelper, helper);
  // The keys read from the members are the ones a map of them holds, in its order.
  EXPECT_EQ(slotted->GetChildSolutionKeys(), std::vector<DaValue>{DaValue(kHelper)});
  slotted->ActivateChildSolution(kWorkHorse, horse);
  EXPECT_EQ(slotted->m_spSlnWorkHorse.Get(), horse.Peek());
  CSPtr map = slotted->GetChildSolutionsMap();
  ASSERT_NE(map.Get(), nullptr);
  EXPECT_EQ(KeysOf(static_cast<CUnivMap*>(map.Get())).size(), 2u);
  EXPECT_EQ(slotted->GetChildSolutionKeys(), KeysOf(static_cast<CUnivMap*>(map.Get())));
  map.Release();

  // Children unlinked already are left where they are.
  helper->m_ParentSolutionPtr.Release();
  // The helper has lost its link to the parent, so it keeps its slot and its state 256, while the
  // horse, still linked, goes down to 0 and its slot is emptied.
  slotted->RemoveAllChildSolutions();
  EXPECT_EQ(slotted->m_spSlnWorkHorse.Get(), nullptr);
  EXPECT_EQ(horse->CurrentState(), 0);
  EXPECT_EQ(slotted->m_spSlnHelper.Get(), helper.Peek());
  EXPECT_EQ(helper->CurrentState(), 256);

  // A map of children is made by the first store, even of none.
  CTTPtr<CSlnWChildMap> mapped = NewNode<CSlnWChildMap>();
  mapped->SetChildSolution(CID("absent"), CSPtr());
  ASSERT_NE(mapped->GetChildSolutionsMap().Get(), nullptr);
  // A key need not be a CID: here it is a weak reference to another node, and the same reference
  // finds the child again.
  mapped->ActivateChildSolution(DaValue::Weak(horse.Peek()), helper);
  EXPECT_EQ(mapped->GetChildSolution(DaValue::Weak(horse.Peek())).Get(), helper.Peek());
  mapped->SetChildSolution(CID("absent"), CSPtr());
  // The null stores under "absent" leave no entry, so the one key counted is the weak reference.
  EXPECT_EQ(KeysOf(static_cast<CUnivMap*>(mapped->GetChildSolutionsMap().Get())).size(), 1u);
  mapped->DeactivateSolution();
  EXPECT_EQ(mapped->GetChildSolutionsMap().Get(), nullptr);
  EXPECT_EQ(helper->CurrentState(), 0);
  EXPECT_FALSE(context.HasError());
}

// Only the parent holds the child, and the parent lets it go when the child
// tells it something; the child must outlive its own notice (the sanitizer
// builds see a use after the end otherwise).
TEST(SolutionTree, ANodeThatIsDroppedWhileItNotifiesStaysAliveToTheEnd) {
  ScopedErrorContext context;
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  // The local reference ends with the lambda, so the returned pointer is good just as long as the
  // parent's map holds the child.
  const auto childOnlyTheParentHolds = [&](const char* key) {
    CTTPtr<CSlnBase> child = NewNode<CSlnBase>();
    parent->ActivateChildSolution(CID(key), child);
    return child.Peek();
  };
  const auto dropChildren = [&](const CSPtr&) { parent->m_ChildrenMapPtr.Release(); };

  CSlnBase* child = childOnlyTheParentHolds("state");
  parent->onNotice = dropChildren;
  // The notice releases the map and with it the last lasting reference. Don't touch the child
  // after this call; the check below reads the parent's record instead.
  child->SetTargetState(4096);
  EXPECT_EQ(parent->notices.back().current, 4096);

  // Activating the next child sends a state notice too; with the callback still set, that notice
  // would drop the child before the attribute is tried.
  parent->onNotice = nullptr;
  CTTPtr<CRecordingNode> other = NewNode<CRecordingNode>();
  parent->ActivateChildSolution(CID("attribute"), other);
  CRecordingNode* raw = other.Peek();
  // Gives up the test's own reference, which leaves the parent's map as the holder while the
  // attribute notice runs.
  other = CTTPtr<CRecordingNode>();
  parent->onNotice = dropChildren;
  raw->SetStatusAttributeAndNotify(3, 1);
  EXPECT_EQ(parent->attributeNotices, std::vector<int32_t>{3});
  EXPECT_EQ(parent->m_ChildrenMapPtr.Get(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, StatusAttributes) {
  ScopedErrorContext context;
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  CTTPtr<CRecordingNode> node = NewNode<CRecordingNode>();
  parent->ActivateChildSolution(CID("node"), node);
  std::vector<int64_t> fired;
  // The message key comes last in the input list, and the index of the changed attribute travels
  // under PR_Def.
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList& in, DaValueList&) {
    if (in.Last().IsKeyEqual(M_OnStatusAttributeChanged))
      fired.push_back(in.GetByKey(PR_Def).GetInt());
  });
  AddEventHandler(node.Peek(), M_OnStatusAttributeChanged, observer.Peek());

  EXPECT_EQ(node->GetAggregatedGeneralStatus(), 0);
  node->SetStatusAttributeAndNotify(3, 1);
  // The same value again is no change: the parent and the observer each hear of index 3 once.
  node->SetStatusAttributeAndNotify(3, 1);
  // The answer is the index of an attribute, not its value: 3 while attribute 3 is set, then 7
  // once attribute 7 is 2.
  EXPECT_EQ(node->GetAggregatedGeneralStatus(), 3);
  node->SetStatusAttributeAndNotify(7, 2);
  EXPECT_EQ(InvokeGet(node.Peek(), M_GetAggregatedGeneralStatus).GetInt(), 7);
  EXPECT_EQ(parent->attributeNotices, (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(fired, (std::vector<int64_t>{3, 7}));

  // Written straight into the array, so no notice goes out; 42 marks slot 0 for the string case
  // below.
  node->attributes[0] = 42;
  EXPECT_EQ(InvokeGet1(node.Peek(), M_GetStatusAttribute, 3).GetInt(), 1);
  // The string "3" isn't converted to a number: the lookup falls to index 0 and returns its 42,
  // where the integer 3 returned 1.
  EXPECT_EQ(InvokeGet1(node.Peek(), M_GetStatusAttribute, qv::test::StringValue("3")).GetInt(), 42);
  // The plain node keeps none.
  CTTPtr<CSlnBase> plain = NewNode<CSlnBase>();
  plain->SetStatusAttribute(7, 1);
  EXPECT_EQ(plain->GetAggregatedGeneralStatus(), 0);
  EXPECT_FALSE(context.HasError());

  // Comes after the check for no errors, since leaving out PR_Def is meant to report one.
  InvokeGet(node.Peek(), M_GetStatusAttribute);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Def parameter is not supplied"});
}

TEST(SolutionTree, ALookupClimbsToTheRoot) {
  ScopedErrorContext context;
  CTTPtr<CSlnRoot> root = NewNode<CSlnRoot>();
  CTTPtr<CRecordingNode> fixed = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> deep = NewNode<CSlnBase>();
  root->ActivateChildSolution(CRecordingNode::ClassKey(), fixed);
  fixed->ActivateChildSolution(CID("deep"), deep);

  // The root asks only its fixed node, which this tree lacks.
  EXPECT_EQ(InvokeGet1(deep.Peek(), M_SolutionTreeLookup, CRecordingNode::ClassKey()).GetPtr(),
            nullptr);
  // The list is built by hand, message key last, so that the test can see an output with no value
  // in it at all, not just a null pointer.
  DaValueList in{PR_Def, CSlnDoAssocSync::ClassKey(), M_SolutionTreeLookup}, out;
  Invoke(deep.Peek(), in, out);
  EXPECT_TRUE(out.IsEmpty());
  // A node outside the tree answers nothing.
  CTTPtr<CSlnBase> alone = NewNode<CSlnBase>();
  Invoke(alone.Peek(), in, out);
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, TheItemControllerAboveANode) {
  ScopedErrorContext context;
  CTTPtr<CSlnDoItemSync> item = NewNode<CSlnDoItemSync>();
  CTTPtr<CRecordingNode> between = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> node = NewNode<CSlnBase>();
  item->ActivateChildSolution(CID("m_SlnDoChildrenSyncPtr"), NewNode<CSlnDoTrivialChildrenSync>());
  between->ActivateChildSolution(CID("node"), node);
  EXPECT_EQ(node->FindAncestorItem().Peek(), nullptr);
  // Links the parent directly, without activation. The search from the node now goes through the
  // plain node between them to the item.
  between->m_ParentSolutionPtr.Assign(item.Peek());
  EXPECT_EQ(node->FindAncestorItem().Peek(), item.Peek());
  // The search starts above the node it is called on, so an item doesn't find itself.
  EXPECT_EQ(item->FindAncestorItem().Peek(), nullptr);
  EXPECT_NE(item->m_SlnDoChildrenSyncPtr.Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(SolutionTree, ItsTextNeedsTheOptions) {
  ScopedErrorContext context;
  CTTPtr<CSlnBase> node = NewNode<CSlnBase>();
  EXPECT_NE(RenderedText(node.Peek(), 7000), "<none>");
  EXPECT_FALSE(context.HasError());
  // The bare message carries no PR_StreamCharacteristics, so the node reports that. It must follow
  // the check above, which expects no error yet.
  InvokeGet(node.Peek(), M_ToString);
  EXPECT_EQ(context.ErrorTexts(),
            std::vector<std::string>{"PR_StreamCharacteristics is not supplied"});
}

TEST(SolutionTree, ANodeThatEndsLeavesTheTreeAndTakesItsChildren) {
  ScopedErrorContext context;
  CTTPtr<CRecordingNode> parent = NewNode<CRecordingNode>();
  CTTPtr<CRecordingNode> node = NewNode<CRecordingNode>();
  CTTPtr<CSlnBase> child = NewNode<CSlnBase>();
  parent->ActivateChildSolution(CID("node"), node);
  node->ActivateChildSolution(CID("child"), child);
  // Raised so that the 0 found at the end shows the child was taken down, not that it had never
  // come up.
  child->SetTargetState(4096);
  // Taken while the node lives; the same id must find nothing once the node has ended.
  const ObjectId id = CThreadGlobals::Instance().FuncToID(node.Peek());

  // The parent still holds the node, so it ends when the parent goes on the next line. The test
  // keeps its reference to the child in order to look at it afterwards.
  node = CTTPtr<CRecordingNode>();
  parent = CTTPtr<CRecordingNode>();
  EXPECT_EQ(child->CurrentState(), 0);
  EXPECT_EQ(child->Parent(), nullptr);
  EXPECT_EQ(CThreadGlobals::Instance().IDToFunc(id).Get(), nullptr);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
