// CSlnWChildMap: a solution node that keeps its children in a map, under keys
// chosen at run time, instead of in members.
#pragma once

#include <vector>

#include "engine/solution/SlnBase.h"

class CSlnWChildMap : public CSlnBase {
  QV_DECLARE_CLASS(CSlnWChildMap, CSlnBase)
 public:
  // Then the map goes.
  void DeactivateSolution() override;
  // The map itself; none before the first child is stored.
  CSPtr GetChildSolutionsMap() override;
  CSPtr GetChildSolution(const DaValue& key) override;
  void SetChildSolution(const DaValue& key, const CSPtr& child) override;
  std::vector<DaValue> GetChildSolutionKeys() override;

  CSPtr m_ChildrenMapPtr;  // a CUnivMap: key -> child
};
