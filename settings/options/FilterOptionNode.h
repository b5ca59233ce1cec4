// CFilterOptionNode: an option node holding one file mask of a filter rule,
// kept also as its path parts.
#pragma once

#include <string>
#include <vector>

#include "settings/options/OptionNode.h"

class CFilterOptionNode : public COptionNode {
  QV_DECLARE_CLASS(CFilterOptionNode, COptionNode)
 public:
  void PostConstruct() override;
  int SetValue(std::string_view text) override;

  // The non-empty parts between "/" and "\" separators, in order; a leading
  // separator makes the mask rooted.
  void SplitMask(std::string_view text);

  std::vector<std::string> m_lMaskParts;
  int32_t m_bRooted = 0;

 protected:
  void TakeValueText() override { SplitMask(ValueText()); }
};
