// CCVRTOptionNode: an integer option whose choices are a list of option nodes
// shared with other options; the list stands in for its children.
#pragma once

#include "settings/options/IntOptionNode.h"

class CCVRTOptionNode : public CIntOptionNode {
  QV_DECLARE_CLASS(CCVRTOptionNode, CIntOptionNode)
 public:
  int CopyFromOther(CFunc* other) override;
  CUnivList* GetChildList() override { return m_spChoices.Peek(); }
  // The shared choices are not the node's to clear.
  void Clear() override {}

  void SetChoices(CUnivList* choices) { m_spChoices = CTTPtr<CUnivList>(choices); }

  // Absent until the settings hand one over.
  CTTPtr<CUnivList> m_spChoices;
};
