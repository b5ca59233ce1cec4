/*
 * Grows and removes the solution tree through one child, keyed C_CSlnBecomeHappy, and sends
 * lookups by class key to that child. The start also takes a strong reference to the settings
 * node; the stop leaves it in place, so a settings lookup still gets an answer once the child is
 * gone. The pause calls don't touch the tree: they switch the background operation's pool and then
 * fire an event with the new state.
 */
#include "engine/solution/SlnRoot.h"

#include "engine/solution/FixedNodes.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CSlnRoot)
QV_REGISTER_METHOD(CSlnRoot, StartSolvingProcess)
QV_REGISTER_METHOD(CSlnRoot, StopSolvingProcess)
QV_REGISTER_METHOD(CSlnRoot, SolutionTreeLookup)

namespace {

constexpr CID m_Settings("m_Settings");

}  // namespace

CTTPtr<CAppSettings> SettingsOfNode(CFunc* node) {
  // A node that is not alive gives an empty result, so a caller can hand in what a lookup returned
  // without testing it first.
  if (!IsAliveObject(node)) return CTTPtr<CAppSettings>();
  CFunc* settings = node->GetMember(m_Settings).GetPtr();
  return CTTPtr<CAppSettings>(LiveCast<CAppSettings>(settings));
}

CSlnRoot* CSlnRoot::Find() {
  CFunc* found = LookupGlobalObject(ClassKey()).GetPtr();
  return LiveCast<CSlnRoot>(found);
}

void CSlnRoot::PostConstruct() {
  CSlnWChildMap::PostConstruct();
  m_bStopping = 0;
}

int32_t CSlnRoot::IsProfilePaused() {
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (!background) {
    QV_GENERAL_ERROR("CSlnRoot::IsProfilePaused");
    return 0;
  }
  return background->Pool().IsPaused() ? 1 : 0;
}

int32_t CSlnRoot::SuspendBackgroundThreads() {
  return SetPaused(true, "CSlnRoot::SuspendBackgroundThreads");
}

int32_t CSlnRoot::ResumeBackgroundThreads() {
  return SetPaused(false, "CSlnRoot::ResumeBackgroundThreads");
}

int32_t CSlnRoot::SetPaused(bool paused, const char* place) {
  CBackgroundOperation* background = CBackgroundOperation::Find();
  if (!background) {
    QV_GENERAL_ERROR(place);
    return 0;
  }
  // Workers stop at their next stopping point: before a task, or where a
  // body polls. Queued completions still run on this thread.
  if (paused && !background->Pool().IsPaused()) background->Pool().Pause();
  // Both calls act only on a change of state, so pauses do not nest: after two suspends the pool
  // has seen one Pause, and a single resume undoes it.
  if (!paused && background->Pool().IsPaused()) background->Pool().Resume();
  // Fired even when the pool was already in the requested state, with 1 for paused and 0 for
  // resumed.
  DaValueList event{PR_Def, DaValue(paused ? 1 : 0), M_OnPauseStatusChanged};
  FireEvent(event);
  return 1;
}

CTTPtr<CAppSettings> CSlnRoot::GetSlnAppSettings() {
  // The held node serves as long as it is alive. A dead one is released and looked up afresh; if
  // that finds nothing, the result is empty.
  if (!IsAliveObject(m_spSlnAppSettings.Get())) {
    m_spSlnAppSettings.Release();
    const DaValue found = InvokeGet1(this, M_SolutionTreeLookup, C_CSlnAppSettings);
    if (IsAliveObject(found.GetPtr())) m_spSlnAppSettings = CSPtr(found.GetPtr());
  }
  return SettingsOfNode(m_spSlnAppSettings.Get());
}

void CSlnRoot::MStartSolvingProcess(DaValueList&, DaValueList&) {
  if (HasPendingError()) return;
  const CSPtr node = CreateObjectByClassKey(C_CSlnBecomeHappy);
  if (!QV_CHECK(node)) return;
  ActivateChildSolution(C_CSlnBecomeHappy, node);
  if (m_spSlnAppSettings) return;
  // The lookup goes through the child, so it has to follow the activation.
  const DaValue found = InvokeGet1(this, M_SolutionTreeLookup, C_CSlnAppSettings);
  if (IsAliveObject(found.GetPtr())) m_spSlnAppSettings = CSPtr(found.GetPtr());
}

void CSlnRoot::MStopSolvingProcess(DaValueList&, DaValueList&) {
  // Set before the error check, so the root counts as stopping even when a pending error keeps the
  // tree standing.
  m_bStopping = 1;
  if (HasPendingError()) return;
  // Everything the tear-down raises is shown in one box at the end.
  const ScopedReportingContext teardown;
  // Keeps the root alive should removing the children drop the last other reference to it.
  const CSPtr self(this);
  RemoveAllChildSolutions();
}

void CSlnRoot::MSolutionTreeLookup(DaValueList& in, DaValueList& out) {
  if (!QV_CHECK(in.Count() > 1)) return;
  const DaValue classKey = in.LookupByKey(PR_Def);
  if (const CSPtr fixed = GetChildSolution(C_CSlnBecomeHappy)) Invoke(fixed.Get(), in, out);
  if (!classKey.IsKey() || classKey.GetKey() != C_CSlnAppSettings) return;
  // The child's answer wins; the held reference fills in only for the settings key and only when
  // no live object came back.
  if (!IsAliveObject(out.LookupByKey(PR_Def).GetPtr()) && IsAliveObject(m_spSlnAppSettings.Get()))
    out.SetDef(DaValue(m_spSlnAppSettings));
}
