#include "platform/XmlDom.h"

#include <fcntl.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Format.h"
#include "platform/XmlCharacters.h"
#include "platform/XmlPushParser.h"

namespace qv {
namespace {

std::string FromXml(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  if (!ns || !ns->prefix) return FromXml(name);
  return FromXml(ns->prefix) + ":" + FromXml(name);
}

std::string AttributeValue(xmlAttr* attribute) {
  xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attribute));
  std::string text = FromXml(value);
  xmlFree(value);
  return text;
}

// libxml2 lets some malformed UTF-8 through (in CDATA sections read in
// pieces); no such text reaches the tree.
bool Acceptable(const XmlNode& node, const xmlNode* source, XmlParseError& error) {
  std::string problem = XmlCharacterProblem(node.name);
  if (problem.empty()) problem = XmlCharacterProblem(node.value);
  for (const XmlAttribute& attribute : node.attributes) {
    if (problem.empty()) problem = XmlCharacterProblem(attribute.name);
    if (problem.empty()) problem = XmlCharacterProblem(attribute.value);
  }
  if (problem.empty()) return true;
  error = {std::move(problem), XML_ERR_INVALID_CHAR, static_cast<int>(xmlGetLineNo(source))};
  return false;
}

// libxml2's depth limit (256 without XML_PARSE_HUGE) bounds this recursion.
bool Convert(const xmlNode* source, XmlNode& target, XmlParseError& error) {
  target.name = QualifiedName(source->ns, source->name);
  for (xmlAttr* attribute = source->properties; attribute; attribute = attribute->next)
    target.attributes.push_back(
        {QualifiedName(attribute->ns, attribute->name), AttributeValue(attribute)});
  if (!Acceptable(target, source, error)) return false;
  for (const xmlNode* child = source->children; child; child = child->next) {
    XmlNode node;
    switch (child->type) {
      case XML_ELEMENT_NODE:
        if (!Convert(child, node, error)) return false;
        break;
      case XML_TEXT_NODE:
        node.kind = XmlNode::Kind::Text;
        break;
      case XML_CDATA_SECTION_NODE:
        node.kind = XmlNode::Kind::CData;
        break;
      case XML_COMMENT_NODE:
        node.kind = XmlNode::Kind::Comment;
        break;
      case XML_PI_NODE:
        node.kind = XmlNode::Kind::ProcessingInstruction;
        node.name = FromXml(child->name);
        break;
      default:
        continue;
    }
    if (node.kind != XmlNode::Kind::Element) {
      node.value = FromXml(child->content);
      if (!Acceptable(node, child, error)) return false;
    }
    target.children.push_back(std::move(node));
  }
  return true;
}

std::optional<XmlNode> RootOf(XmlPushParser& parser, XmlParseError& error) {
  const xmlNode* root = parser.Finish() ? xmlDocGetRootElement(parser.Document()) : nullptr;
  if (!root) {
    error = parser.Error().value_or(XmlParseError{"the document has no root element", 0, 0});
    return std::nullopt;
  }
  XmlNode node;
  if (!Convert(root, node, error)) return std::nullopt;
  return node;
}

void CollectElements(const XmlNode& node, std::string_view qName,
                     std::vector<const XmlNode*>& found) {
  if (node.kind != XmlNode::Kind::Element) return;
  if (node.name == qName) found.push_back(&node);
  for (const XmlNode& child : node.children) CollectElements(child, qName, found);
}

void CollectText(const XmlNode& node, std::string& text) {
  if (node.kind == XmlNode::Kind::Text || node.kind == XmlNode::Kind::CData) text += node.value;
  for (const XmlNode& child : node.children) CollectText(child, text);
}

}  // namespace

const std::string* XmlNode::Attribute(std::string_view qName) const {
  for (const XmlAttribute& attribute : attributes)
    if (attribute.name == qName) return &attribute.value;
  return nullptr;
}

const XmlNode* XmlNode::FirstChildElement(std::string_view qName) const {
  for (const XmlNode& child : children)
    if (child.kind == Kind::Element && child.name == qName) return &child;
  return nullptr;
}

std::vector<const XmlNode*> XmlNode::ElementsByTagName(std::string_view qName) const {
  std::vector<const XmlNode*> found;
  CollectElements(*this, qName, found);
  return found;
}

std::string XmlNode::Text() const {
  std::string text;
  CollectText(*this, text);
  return text;
}

std::optional<XmlNode> ParseXmlDocument(std::string_view document, XmlParseError& error) {
  XmlPushParser parser(nullptr, nullptr);
  parser.Feed(document);
  return RootOf(parser, error);
}

std::optional<XmlNode> LoadXmlDocument(const std::string& path, XmlParseError& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = {Format("cannot open %s: %s", path.c_str(), strerror(errno)), 0, 0};
    return std::nullopt;
  }
  XmlPushParser parser(nullptr, nullptr);
  char block[64 * 1024];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      error = {Format("cannot read %s: %s", path.c_str(), strerror(errno)), 0, 0};
      close(fd);
      return std::nullopt;
    }
    if (count == 0 || !parser.Feed(std::string_view(block, static_cast<size_t>(count)))) break;
  }
  close(fd);
  return RootOf(parser, error);
}

}  // namespace qv
