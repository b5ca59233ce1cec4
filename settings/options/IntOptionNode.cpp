/*
 * Keeps a number beside the value text: SetValue reads the number from the text, while StoreNumber
 * writes the decimal text from the number.
 */
#include "settings/options/IntOptionNode.h"

#include "platform/Format.h"

void CIntOptionNode::PostConstruct() {
  COptionNode::PostConstruct();
  m_nValue = 0;
}

void CIntOptionNode::TakeValueText() { SetValue(ValueText()); }

void CIntOptionNode::Clear() {
  COptionNode::Clear();
  m_nValue = 0;
}

int CIntOptionNode::SetValue(std::string_view text) {
  m_nValue = qv::ReadInt64(text);
  if (COptionNode::SetValue(text)) return 1;
  // After a 0 from the base, reading the held text again keeps number and text matched.
  m_nValue = qv::ReadInt64(ValueText());
  return 0;
}

int64_t CIntOptionNode::SetIntValue(int32_t value) { return StoreNumber(value); }

int64_t CIntOptionNode::SetIntValueFromText(std::string_view text) {
  return StoreNumber(qv::ReadInt64(text));
}

int64_t CIntOptionNode::StoreNumber(int64_t value) {
  m_nValue = value;
  // Texts are compared, not numbers: storing 7 over "07" replaces the text.
  const std::string text = qv::Int64ToString(value);
  if (text == ValueText())
    m_nChangeCount = 0;
  else
    ReplaceValue(text);
  return m_nValue;
}

void CIntOptionNode::ResetValue(std::string_view text) {
  COptionNode::ResetValue(text);
  m_nValue = qv::ReadInt64(text);
}
