// An XML reply of a server, read once from its buffer and looked up by
// element names as written ("prefix:name"), the way the service replies
// name them. Each tag's element list is made once, so walking a listing of
// many entries stays linear.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attributes/SyncBuffer.h"
#include "platform/FindData.h"
#include "platform/XmlDom.h"

namespace qv {

class CXmlReply {
 public:
  // GetElement's answers.
  static constexpr uint32_t kFound = 0;
  static constexpr uint32_t kNoMoreItems = 18;
  static constexpr uint32_t kUnreadable = 2;
  static constexpr uint32_t kNoList = 5037;

  CXmlReply() = default;
  // Drains the buffer and loads what it held.
  explicit CXmlReply(ISyncBuffer* buffer);

  // The text from its first "<" to its last ">", as UTF-8 without a DTD.
  bool Load(std::string_view bytes);
  bool IsLoaded() const { return m_pDocument.has_value(); }
  // The document element; null without a document.
  const XmlNode* Root() const { return m_pDocument ? &*m_pDocument : nullptr; }
  // The document's text as loaded.
  const std::string& Text() const { return m_strText; }

  // The child of that name, else of the prefix and that name, else the first
  // child element whose name holds the name.
  bool FindChild(std::string_view name, const XmlNode& parent, const XmlNode*& child) const;
  uint32_t GetElement(const std::string& tag, size_t index, const XmlNode*& node);
  // How many elements have the tag; 0 without a document.
  size_t CountElements(const std::string& tag);
  bool GetTextList(const std::string& tag, std::string_view child, std::vector<std::string>& texts);
  // The exact child of the first element with the tag.
  bool GetChildText(const std::string& tag, std::string_view child, std::string& text);
  bool GetRootAttribute(std::string_view name, std::string& value) const;
  // A negative size fails: no entry is that long.
  bool GetChildSize(std::string_view child, const XmlNode& parent, FindData& found) const;
  bool GetChildDate(std::string_view child, const XmlNode& parent, FindData& found) const;

  std::string m_strPrefix;

 private:
  const std::vector<const XmlNode*>* Elements(const std::string& tag);

  std::optional<XmlNode> m_pDocument;
  std::string m_strText;
  std::map<std::string, std::vector<const XmlNode*>, std::less<>> m_Elements;
};

}  // namespace qv
