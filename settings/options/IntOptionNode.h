// CIntOptionNode: an option node that also keeps its value text read as a
// decimal integer. Any text is kept as given; one that holds no number reads as 0.
#pragma once

#include "settings/options/OptionNode.h"

class CIntOptionNode : public COptionNode {
  QV_DECLARE_CLASS(CIntOptionNode, COptionNode)
 public:
  void PostConstruct() override;
  void Clear() override;
  int SetValue(std::string_view text) override;
  void ResetValue(std::string_view text) override;

  int64_t IntValue() const { return m_nValue; }
  // Stores the number and shows its decimal text: a different text is a change
  // of the node, the same one zeroes the change count. Answers the number.
  int64_t SetIntValue(int32_t value);
  // The same for the number a text holds (0 when it holds none).
  int64_t SetIntValueFromText(std::string_view text);

  int64_t m_nValue = 0;

 protected:
  void TakeValueText() override;

 private:
  int64_t StoreNumber(int64_t value);
};
