/*
 * Moves the nodes of the solution tree through their states and keeps child storage, parent links
 * and activation in step. A target set through SetTargetState leads to ContinueToTargetState and
 * SetCurrentState, whose OnPostStateChange reports to the parent's OnChildPostStateChange.
 * ActivateChildSolution stores, links and then activates a child; RemoveChildSolution deactivates
 * it, cuts the link and clears the member. Both state and attribute changes are stored before
 * anyone is told, and the node holds itself while it tells them.
 */
#include "engine/solution/SlnBase.h"

#include <algorithm>
#include <vector>

#include "engine/solution/ItemNode.h"
#include "framework/containers/UnivMap.h"
#include "framework/containers/ValueOrder.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CSlnBase)
QV_REGISTER_MEMBER(CSlnBase, m_ParentSolutionPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnBase, m_CurrentState, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnBase, m_TargetState, CInt32Member, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnBase, SolutionTreeLookup)
QV_REGISTER_METHOD(CSlnBase, ToString)
QV_REGISTER_METHOD(CSlnBase, OnFinishedAsyncOperation)
QV_REGISTER_METHOD(CSlnBase, GetStatusAttribute)
QV_REGISTER_METHOD(CSlnBase, GetAggregatedGeneralStatus)

namespace {

// Covers an empty value as well as a key value that holds the null key; neither can name a child
// member.
bool IsNullChildKey(const DaValue& key) {
  return !key.IsNotNull() || (key.IsKey() && key.GetKey().IsNull());
}

}  // namespace

CSlnBase* AsSolution(const DaValue& value) {
  return LiveCast<CSlnBase>(value.GetPtr());
}

DaValue CSlnBase::GetMember(const DaValue& key) {
  static constexpr CID kParentKey("m_ParentSolutionPtr");
  if (key.IsKeyEqual(kParentKey)) return DaValue(m_ParentSolutionPtr);
  return CFuncWEvents::GetMember(key);
}

CSlnBase* CSlnBase::Parent() const {
  return LiveCast<CSlnBase>(m_ParentSolutionPtr.Get());
}

// The parent link goes before DeactivateSolution, so the state changes made there find no parent
// and send no notice up from a dying node.
void CSlnBase::UnregisterObjectID() {
  if (m_ParentSolutionPtr) {
    m_ParentSolutionPtr.Release();
    DeactivateSolution();
  }
  // Needed also for a node without a parent, which skips the deactivation above but may still hold
  // children.
  RemoveAllChildSolutions();
  CFuncWEvents::UnregisterObjectID();
}

void CSlnBase::AddUserMessage(const CSPtr& message, int32_t flags) {
  if (CSlnBase* parent = Parent()) {
    const CSPtr hold(parent);
    parent->AddUserMessage(message, flags);
  }
}

int32_t CSlnBase::GetStatusAttribute(int32_t) { return 0; }

// Goes from 7 down, so with attributes 3 and 5 set the answer is 5.
int32_t CSlnBase::GetAggregatedGeneralStatus() {
  for (int32_t level = kHighestGeneralStatus; level >= 1; --level)
    if (GetStatusAttribute(level) != 0) return level;
  return 0;
}

// Stores nothing, in line with the fixed 0 of GetStatusAttribute. A class with attributes must
// override both, or SetStatusAttributeAndNotify reports a change on each call with a nonzero
// value.
void CSlnBase::SetStatusAttribute(int32_t, int32_t) {}

void CSlnBase::OnChildStatusAttributeChanged(const CSPtr&, int32_t) {}

void CSlnBase::ActivateChildSolution(const DaValue& key, const CSPtr& child) {
  auto* node = LiveCast<CSlnBase>(child.Get());
  if (!node || IsNullChildKey(key)) {
    QV_GENERAL_ERROR("Logic:CSlnBase::ActivateChildSolution");
    return;
  }
  // The argument is only a reference, so this hold keeps node valid if the caller's pointer
  // changes during the removal below.
  const CSPtr hold(child);
  const CSPtr current = GetChildSolution(key);
  if (!(current == child)) {
    if (current) {
      RemoveChildSolution(key);
      if (HasPendingError()) return;
    }
    SetChildSolution(key, child);
    if (HasPendingError()) return;
  }
  // The link must stand before the activation: ActivateSolution checks it, and the move to idle is
  // reported through it. A child that was already stored under the key comes straight here and is
  // activated again.
  node->m_ParentSolutionPtr.Assign(this);
  node->ActivateSolution();
}

void CSlnBase::RemoveChildSolution(const DaValue& key) {
  if (IsNullChildKey(key)) {
    QV_GENERAL_ERROR("CSlnBase::RemoveChildSolution");
    return;
  }
  // Held to the end: the child goes after it has left the node.
  const CSPtr child = GetChildSolution(key);
  if (auto* node = LiveCast<CSlnBase>(child.Get())) {
    // Deactivated while the link still stands, so the parent hears the child's last state changes;
    // cutting the link first would silence them.
    node->DeactivateSolution();
    node->m_ParentSolutionPtr.Release();
  }
  SetChildSolution(key, CSPtr());
}

void CSlnBase::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
}

// A running node is seen to go from 4095 to 256 and then to 0, with its children removed in
// between. The target stays at 256.
void CSlnBase::DeactivateSolution() {
  ResetSolutionState();
  RemoveAllChildSolutions();
  SetCurrentState(kInactive);
}

CSPtr CSlnBase::GetChildSolutionsMap() {
  CSPtr children;
  LToMapOfMembersEx(children, MEMBER_CHILD_SOLUTION, MEMBER_CHILD_SOLUTION);
  return children;
}

CSPtr CSlnBase::GetChildSolution(const DaValue& key) {
  const DaValue value = GetMember(key);
  return value.IsObject() ? CSPtr(LiveCast<CFunc>(value.GetPtr())) : CSPtr();
}

void CSlnBase::SetChildSolution(const DaValue& key, const CSPtr& child) {
  LSet(key, child ? DaValue(child) : DaValue());
}

// At 256 a target of 4096 pushes the node; at 4095 the target is only remembered; at 4096 nothing
// happens. A lower target never moves the node back, which is left to ResetSolutionState. Setting
// the same target again gives no notice but still pushes a resting node below it.
void CSlnBase::SetTargetState(int32_t state) {
  if (state != m_TargetState) {
    const int32_t previous = m_TargetState;
    m_TargetState = state;
    OnTargetStateChange(previous);
  }
  // A node in an odd state is working already; it is never pushed.
  if (m_CurrentState < state && (m_CurrentState & 1) == 0) ContinueToTargetState();
}

void CSlnBase::ResetSolutionState() {
  if (m_TargetState != kIdle) {
    const int32_t previous = m_TargetState;
    m_TargetState = kIdle;
    OnTargetStateChange(previous);
  }
  SetCurrentState(kIdle);
}

void CSlnBase::ContinueToTargetState() { SetCurrentState(m_TargetState); }

void CSlnBase::SetCurrentState(int32_t state) {
  // An unchanged state gives no notice, so a parent never hears the same state twice in a row from
  // here.
  if (state == m_CurrentState) return;
  // The notice may drop the last outside reference to this node.
  const CSPtr self(this);
  const int32_t previous = m_CurrentState;
  m_CurrentState = state;
  OnPostStateChange(previous);
}

void CSlnBase::OnPostStateChange(int32_t previousState) {
  if (CSlnBase* parent = Parent()) {
    const CSPtr hold(parent);
    parent->OnChildPostStateChange(CSPtr(this), previousState);
  }
}

void CSlnBase::OnTargetStateChange(int32_t) {}

void CSlnBase::OnChildPostStateChange(const CSPtr&, int32_t) {}

std::vector<DaValue> CSlnBase::GetChildSolutionKeys() {
  // The members the map would hold, in its order, without the map.
  std::vector<DaValue> keys;
  ForEachMemberDescriptor(GetMemberTable(), [&](const CID& key, const CMemberDescriptor& member) {
    if ((member.Flags() & MEMBER_CHILD_SOLUTION) != 0 &&
        StoredMemberValue(key, member).IsNotNull())
      keys.emplace_back(key);
    return true;
  });
  // The walk gives the keys in the order of the member table; the sort brings them into the order
  // of their values.
  std::sort(keys.begin(), keys.end(), [](const DaValue& a, const DaValue& b) {
    return OrderKeyOf(a) < OrderKeyOf(b);
  });
  return keys;
}

void CSlnBase::RemoveAllChildSolutions() {
  // The keys are taken first, so removals during the walk are safe; a map
  // made of the members, which holds the children too, is gone by then, so
  // each child goes when it is removed.
  for (const DaValue& childKey : GetChildSolutionKeys()) {
    // Looked up afresh for each key, as removing an earlier child may have changed this member. A
    // child without a parent link is left where it is.
    const CSPtr child = GetChildSolution(childKey);
    const auto* node = CachedCast<const CSlnBase>(child.Get());
    if (node && node->m_ParentSolutionPtr) RemoveChildSolution(childKey);
    BetweenPieces();
  }
}

void CSlnBase::SetStatusAttributeAndNotify(int32_t index, int32_t value) {
  if (GetStatusAttribute(index) == value) return;
  // Held while it notifies: a parent or subscriber may drop the last outside reference.
  const CSPtr self(this);
  SetStatusAttribute(index, value);
  if (CSlnBase* parent = Parent()) {
    const CSPtr hold(parent);
    parent->OnChildStatusAttributeChanged(self, index);
  }
  DaValueList event{PR_Def, index, M_OnStatusAttributeChanged};
  FireEvent(event);
}

// The climb starts at the parent, so a node that is an item itself never finds itself. A dying
// ancestor ends the climb, even if items stand above it.
CIPtr<qv::IItemNode> CSlnBase::FindAncestorItem() {
  for (CSlnBase* node = Parent(); node; node = node->Parent()) {
    if (node->StrongCount() < 0) break;  // being destroyed
    if (qv::LiveItemNode(node)) return CIPtr<qv::IItemNode>(node);
  }
  return CIPtr<qv::IItemNode>();
}

// The plain node never answers by itself: it hands the same lists to its parent, and at the top
// out stays untouched.
void CSlnBase::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (CSlnBase* parent = Parent()) Invoke(parent, in, out);
}

void CSlnBase::MToString(DaValueList& in, DaValueList& out) {
  if (!in.LookupByKey(PR_StreamCharacteristics).IsNotNull()) {
    AddGeneralError("PR_StreamCharacteristics is not supplied");
    return;
  }
  // The base writes to a list of its own, so out receives nothing but the text, and nothing at all
  // after an error.
  DaValueList text;
  CStdFunc::MToString(in, text);
  if (!HasPendingError()) out.SetDef(text.LookupByKey(PR_Def));
}

void CSlnBase::MOnFinishedAsyncOperation(DaValueList&, DaValueList&) {
  const CSPtr self(this);
  // Repeating the target pushes a node that rests below it; a node in an odd state stays as it is.
  SetTargetState(m_TargetState);
  if (!HasPendingError()) return;
  // The error goes before the state changes, so the parent's notice runs without a pending error.
  // The target is kept, so a later call can try the climb again.
  if (CStdCtx* context = CStdCtx::Current()) context->ReleaseError();
  QV_CHECK(!HasPendingError());
  SetCurrentState(kIdle);
}

void CSlnBase::MGetStatusAttribute(DaValueList& in, DaValueList& out) {
  DaValue index;
  if (!RequiredDef(in, index)) return;
  out.SetDef(GetStatusAttribute(index.IsInteger() ? static_cast<int32_t>(index.GetInt()) : 0));
}

void CSlnBase::MGetAggregatedGeneralStatus(DaValueList&, DaValueList& out) {
  out.SetDef(GetAggregatedGeneralStatus());
}
