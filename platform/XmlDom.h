// A whole document read into a small tree, for language files and server
// replies. White space is kept; character references are resolved. Built on
// the SAX reader, with its safety: a DOCTYPE is refused, nothing is loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlTypes.h"

namespace qv {

struct XmlNode {
  enum class Kind { Element, Text, CData, Comment, ProcessingInstruction };

  Kind kind = Kind::Element;
  std::string name;   // element: qualified name as written; processing instruction: target
  std::string value;  // text, CDATA section, comment, processing instruction data
  std::vector<XmlAttribute>
      attributes;                 // element only, in document order, no namespace declarations
  std::vector<XmlNode> children;  // element only, in document order

  // The value of the attribute with this qualified name; null when absent.
  const std::string* Attribute(std::string_view qName) const;
  // The first child element with this qualified name; null when there is none.
  const XmlNode* FirstChildElement(std::string_view qName) const;
  // This element and every element below it with this qualified name, in document order.
  std::vector<const XmlNode*> ElementsByTagName(std::string_view qName) const;
  // All text and CDATA below this node, concatenated.
  std::string Text() const;
};

// The document element of a document in memory; none, with the reason in
// `error`, when the document is refused.
std::optional<XmlNode> ParseXmlDocument(std::string_view document, XmlParseError& error);
// The same for a file, read in pieces.
std::optional<XmlNode> LoadXmlDocument(const std::string& path, XmlParseError& error);

}  // namespace qv
