// CSlnBase: a node of the solution tree. A node holds its children strongly
// and its parent weakly.
#pragma once

#include "framework/core/FuncPtr.h"
#include "framework/core/FuncWEvents.h"

class CSlnBase : public CFuncWEvents {
  QV_DECLARE_CLASS(CSlnBase, CFuncWEvents)
 public:
  CWPtr m_ParentSolutionPtr;  // a CSlnBase; none outside the tree
};
