/*
 * Splits a file mask into path parts before the base stores its text, unless that text is already
 * held.
 */
#include "settings/options/FilterOptionNode.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void CFilterOptionNode::PostConstruct() {
  COptionNode::PostConstruct();
  m_bRooted = 0;
}

int CFilterOptionNode::SetValue(std::string_view text) {
  if (ValueText() == text) return 1;
  SplitMask(text);
  return COptionNode::SetValue(text);
}

void CFilterOptionNode::SplitMask(std::string_view text) {
  m_bRooted = 0;
  m_lMaskParts.clear();
  size_t start = 0;
  if (!text.empty() && IsSeparator(text.front())) {
    m_bRooted = 1;
    start = 1;
  }
  for (size_t i = start; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) continue;
    if (i > start) m_lMaskParts.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
}
