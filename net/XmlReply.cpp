/*
 * Parses a server's XML text into one node tree and answers lookups on it by element name. Loading
 * comes first: until it succeeds, the tag lookups report no list, a count of zero or false.
 * Lookups by tag share a cache of node lists built on first use, while FindChild, GetChildSize and
 * GetChildDate work from a node the caller already holds. Those nodes belong to the loaded
 * document, so they must not be used after another load.
 */
#include "net/XmlReply.h"

#include <charconv>

#include "attributes/InternetEngine.h"
#include "net/ReplyDates.h"

namespace qv {

CXmlReply::CXmlReply(ISyncBuffer* buffer) {
  if (const SyncByteArray bytes = CInternetEngine::SyncBufferToByteArray(buffer)) Load(bytes.View());
}

bool CXmlReply::Load(std::string_view bytes) {
  // The cached lists point into the old document, so both are dropped before new text is tried.
  m_pDocument.reset();
  m_Elements.clear();
  const size_t first = bytes.find('<');
  const size_t last = bytes.rfind('>');
  if (first == std::string_view::npos || last == std::string_view::npos || last < first)
    return false;
  // The count includes the closing bracket: in "xx<a/>yy" first is 2 and last is 5, so the four
  // characters "<a/>" are kept.
  m_strText = std::string(bytes.substr(first, last + 1 - first));
  XmlParseError error;
  m_pDocument = ParseXmlDocument(m_strText, error);
  return m_pDocument.has_value();
}

// Tries the exact name before the looser matches, so a longer name that merely contains it cannot
// win over it. On failure the child is null.
bool CXmlReply::FindChild(std::string_view name, const XmlNode& parent,
                          const XmlNode*& child) const {
  child = parent.FirstChildElement(name);
  if (!child && !m_strPrefix.empty()) child = parent.FirstChildElement(m_strPrefix + std::string(name));
  if (child) return true;
  for (const XmlNode& node : parent.children) {
    if (node.kind == XmlNode::Kind::Element && node.name.find(name) != std::string::npos) {
      child = &node;
      return true;
    }
  }
  return false;
}

// A tag that matches nothing is cached too, as an empty list; null means only that no document is
// loaded.
const std::vector<const XmlNode*>* CXmlReply::Elements(const std::string& tag) {
  if (!m_pDocument) return nullptr;
  auto found = m_Elements.find(tag);
  if (found == m_Elements.end())
    found = m_Elements.emplace(tag, m_pDocument->ElementsByTagName(tag)).first;
  return &found->second;
}

uint32_t CXmlReply::GetElement(const std::string& tag, size_t index, const XmlNode*& node) {
  const auto* elements = Elements(tag);
  if (!elements) return kNoList;
  if (index >= elements->size()) return kNoMoreItems;
  node = (*elements)[index];
  return node ? kFound : kUnreadable;
}

size_t CXmlReply::CountElements(const std::string& tag) {
  const auto* elements = Elements(tag);
  return elements ? elements->size() : 0;
}

// Elements without the child are skipped, so a text's position need not equal its element's index.
// A document without the tag gives true and an empty list.
bool CXmlReply::GetTextList(const std::string& tag, std::string_view child,
                            std::vector<std::string>& texts) {
  texts.clear();
  const auto* elements = Elements(tag);
  if (!elements) return false;
  for (const XmlNode* element : *elements) {
    const XmlNode* found = nullptr;
    if (FindChild(child, *element, found)) texts.push_back(found->Text());
  }
  return true;
}

// On failure the caller's text keeps its former value.
bool CXmlReply::GetChildText(const std::string& tag, std::string_view child, std::string& text) {
  const auto* elements = Elements(tag);
  if (!elements || elements->empty()) return false;
  const XmlNode* found = elements->front()->FirstChildElement(child);
  if (!found) return false;
  text = found->Text();
  return true;
}

bool CXmlReply::GetRootAttribute(std::string_view name, std::string& value) const {
  value.clear();
  if (!m_pDocument) return false;
  const std::string* attribute = m_pDocument->Attribute(name);
  if (!attribute) return false;
  value = *attribute;
  return true;
}

// Splits the size into two 32-bit halves: 4294967301 gives high 1 and low 5. An empty child counts
// as size 0, while a missing one fails and leaves the record's size alone.
bool CXmlReply::GetChildSize(std::string_view child, const XmlNode& parent, FindData& found) const {
  const XmlNode* node = nullptr;
  if (!FindChild(child, parent, node)) return false;
  const std::string text = node->Text();
  const size_t start = text.find_first_not_of(" \t\r\n");
  int64_t size = 0;
  if (start != std::string::npos) std::from_chars(text.data() + start, text.data() + text.size(), size);
  if (size < 0) return false;
  found.nFileSizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
  found.nFileSizeLow = static_cast<uint32_t>(size);
  return true;
}

bool CXmlReply::GetChildDate(std::string_view child, const XmlNode& parent, FindData& found) const {
  const XmlNode* node = nullptr;
  return FindChild(child, parent, node) &&
         ReplyDateToFileTime(node->Text(), ReplyDateForms::Xml, found.ftLastWriteTime);
}

}  // namespace qv
