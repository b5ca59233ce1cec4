/*
 * Gathers the views touched during one bulk selection change as keys of a map, and lets a weakly
 * held owner redraw them together when the change ends.
 */
#include "ui/profile/ProfileGroupItemSelection.h"

#include "framework/core/Invoke.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CProfileGroupItemSelection)
QV_REGISTER_METHOD(CProfileGroupItemSelection, StartSelection)
QV_REGISTER_METHOD(CProfileGroupItemSelection, StopSelection)

void CProfileGroupItemSelection::SetOwner(CFunc* owner, const CID& redrawMethod) {
  m_OwnerWPtr = CWPtr(owner);
  m_RedrawMethodID = redrawMethod;
}

bool CProfileGroupItemSelection::HasLiveOwner() const { return IsAliveObject(m_OwnerWPtr.Get()); }

// The view is the map key, so a view collected several times stays one entry.
void CProfileGroupItemSelection::Collect(const CID& view) {
  LSet(DaValue(view), DaValue(int64_t{1}));
}

std::vector<CID> CProfileGroupItemSelection::CollectedViews() const {
  std::vector<CID> views;
  for (auto position = GetStartPosition(); position;) {
    DaValue view, mark;
    GetNextAssoc(position, view, mark);
    if (view.IsKey()) views.push_back(view.GetKey());
  }
  return views;
}

void CProfileGroupItemSelection::MStartSelection(DaValueList&, DaValueList&) {
  InitMembers();
  m_bSelectionActive = 1;
}

void CProfileGroupItemSelection::MStopSelection(DaValueList&, DaValueList&) {
  // The owner redraws even when no view was collected.
  if (CFunc* owner = m_OwnerWPtr.Get(); IsAliveObject(owner) && !m_RedrawMethodID.IsNull())
    InvokeNoParams(owner, m_RedrawMethodID);
  // Reset only after the owner's redraw has returned, so that during it CollectedViews still finds
  // its entries and IsActive still answers true.
  InitMembers();
  m_bSelectionActive = 0;
}
