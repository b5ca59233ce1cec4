// CProfileGroupItemSelection: the profile window's group selection object,
// kept as the global object "C_CGroupItemSelection" while the window is
// open. A selection of many messages at once runs between its
// "M_StartSelection" and "M_StopSelection"; the window's views refresh once
// at its end.
#pragma once

#include "framework/core/StdFunc.h"

class CProfileGroupItemSelection : public CStdFunc {
  QV_DECLARE_CLASS(CProfileGroupItemSelection, CStdFunc)
 public:
  bool InSelection() const { return m_bInSelection; }

  void MStartSelection(DaValueList& in, DaValueList& out);
  void MStopSelection(DaValueList& in, DaValueList& out);

 private:
  bool m_bInSelection = false;
};
