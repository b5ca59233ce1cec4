/*
 * Keeps a key and its text in step: SetValue parses text into the key, SetIDValue formats a key
 * into text, and the base stores the text.
 */
#include "settings/options/IDOptionNode.h"

#include "framework/values/KeyConversions.h"

void CIDOptionNode::PostConstruct() {
  COptionNode::PostConstruct();
  ResetID();
}

void CIDOptionNode::TakeValueText() { SetValue(ValueText()); }

void CIDOptionNode::Clear() {
  COptionNode::Clear();
  ResetID();
}

int CIDOptionNode::SetValue(std::string_view text) {
  if (text.empty()) {
    ResetID();
    return 0;
  }
  const CID id = HexStrToID(text, true);
  if (id == m_cidValue) return 1;
  const CID previous = m_cidValue;
  // The key is already the new one while the base stores the text; an answer of 0 puts the old key
  // back.
  m_cidValue = id;
  if (COptionNode::SetValue(text)) return 1;
  m_cidValue = previous;
  return 0;
}

CID CIDOptionNode::SetIDValue(const CID& id) {
  if (id == m_cidValue) return m_cidValue;
  m_cidValue = id;
  COptionNode::SetValue(qv::IDToHexText(id));
  return m_cidValue;
}

void CIDOptionNode::ResetValue(std::string_view text) {
  COptionNode::ResetValue(text);
  m_cidValue = text.empty() ? NullCID : HexStrToID(text, true);
}
