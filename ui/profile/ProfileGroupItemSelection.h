// CProfileGroupItemSelection: the profile window's group selection object,
// the application-wide object "C_CGroupItemSelection" while a window is
// open. A change of many selections at once runs between its
// "M_StartSelection" and "M_StopSelection"; the views whose visible messages
// changed meanwhile are collected (view ID to 1) and redrawn once at its end
// by the owner's redraw method.
#pragma once

#include <vector>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncPtr.h"

class CProfileGroupItemSelection : public CUnivMap {
  QV_DECLARE_CLASS(CProfileGroupItemSelection, CUnivMap)
 public:
  bool IsActive() const { return m_bSelectionActive != 0; }
  void SetOwner(CFunc* owner, const CID& redrawMethod);
  bool IsOwnedBy(const CFunc* owner) const { return m_OwnerWPtr.Get() == owner; }
  bool HasLiveOwner() const;
  void Collect(const CID& view);
  // The collected views, in the map's order.
  std::vector<CID> CollectedViews() const;

  void MStartSelection(DaValueList& in, DaValueList& out);
  void MStopSelection(DaValueList& in, DaValueList& out);

  int32_t m_bSelectionActive = 0;
  CWPtr m_OwnerWPtr;
  CID m_RedrawMethodID = NullCID;
};
