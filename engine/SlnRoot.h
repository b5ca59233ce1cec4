// CSlnRoot: the root of the solution tree. Its fixed nodes hang below it
// under their class keys, and a lookup by class key that climbs the tree ends
// here. Building the fixed nodes comes with job execution.
#pragma once

#include "engine/SlnWChildMap.h"

class CSlnRoot : public CSlnWChildMap {
  QV_DECLARE_CLASS(CSlnRoot, CSlnWChildMap)
 public:
  // "PR_Def" = class key -> "PR_Def" = the child under that key, absent when
  // there is none; nothing is passed further up.
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
};
