/*
 * Builds a fixed chain of nodes as each one is activated, and routes lookups through it. A request
 * for C_CSlnDoProfileSync that enters at CSlnDoWhatTheyWant is invoked on its CSlnSynchronizeAll
 * child, which answers from its own children; both nodes hand other keys to the base handler.
 * CSlnBecomeHappy answers three keys and stops there.
 */
#include "engine/solution/FixedNodes.h"

#include "engine/solution/SlnRoot.h"
#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"

QV_REGISTER_CLASS(CSlnBecomeHappy)
QV_REGISTER_METHOD(CSlnBecomeHappy, SolutionTreeLookup)
QV_REGISTER_CLASS(CSlnDoWhatTheyWant)
QV_REGISTER_METHOD(CSlnDoWhatTheyWant, SolutionTreeLookup)
QV_REGISTER_CLASS(CSlnSynchronizeAll)
QV_REGISTER_METHOD(CSlnSynchronizeAll, SolutionTreeLookup)

namespace {

// Makes the node of the class key and adds it under that key.
void AddFixedChild(CSlnBase& parent, const CID& classKey) {
  parent.ActivateChildSolution(classKey, CreateObjectByClassKey(classKey));
}

// The class key a lookup asks for; the null key when the request has none.
CID RequestedKey(const DaValueList& in) {
  // A request of fewer than two values yields the null key, which matches none of the keys below:
  // CSlnBecomeHappy then leaves out untouched, while the other two nodes let the request climb.
  if (!QV_CHECK(in.Count() > 1)) return NullCID;
  const DaValue key = in.LookupByKey(PR_Def);
  return key.IsKey() ? key.GetKey() : NullCID;
}

void Climb(CSlnBase& node, DaValueList& in, DaValueList& out) {
  node.CSlnBase::MSolutionTreeLookup(in, out);
}

}  // namespace

void CSlnBecomeHappy::ActivateSolution() {
  for (const CID& classKey :
       {C_CSlnAppSettings, C_CSlnDoWhatTheyWant, C_CSlnUpgradeTheirSoftware}) {
    AddFixedChild(*this, classKey);
    // This return comes before SetCurrentState, so after a failed child the node is not made idle
    // here and the remaining children are not created.
    if (HasPendingError()) return;
  }
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
}

void CSlnBecomeHappy::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  const CID key = RequestedKey(in);
  if (key == C_CSlnAppSettings || key == C_CSlnDoWhatTheyWant || key == C_CSlnUpgradeTheirSoftware)
    out.SetDef(DaValue(GetChildSolution(key)));
}

void CSlnDoWhatTheyWant::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  // Idle is set before the child is made, so unlike in CSlnBecomeHappy a failing child does not
  // hold this state back.
  SetCurrentState(kIdle);
  AddFixedChild(*this, C_CSlnSynchronizeAll);
}

void CSlnDoWhatTheyWant::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (RequestedKey(in) != C_CSlnDoProfileSync) {
    Climb(*this, in, out);
    return;
  }
  const CSPtr child = GetChildSolution(C_CSlnSynchronizeAll);
  // With no child, or with an error already pending, out stays as the caller passed it.
  if (child && !HasPendingError()) Invoke(child.Get(), in, out);
}

void CSlnSynchronizeAll::ActivateSolution() {
  QV_CHECK(m_ParentSolutionPtr);
  SetCurrentState(kIdle);
  AddFixedChild(*this, C_CSlnDoProfileSync);
}

void CSlnSynchronizeAll::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (RequestedKey(in) == C_CSlnDoProfileSync)
    out.SetDef(DaValue(GetChildSolution(C_CSlnDoProfileSync)));
  else
    Climb(*this, in, out);
}
