/*
 * Builds a tree of nodes from the XML reader's events and answers lookups in it. Both entry points
 * attach a builder to a reader, feed it the document, whole or in blocks, and leave the verdict to
 * TakeRoot, which finishes the reader. Open elements wait on a stack and move into their parent as
 * they end. Lookups by name return pointers into the tree, which hold only while the tree lives
 * and its nodes stay in place.
 */
#include "platform/XmlDom.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Format.h"
#include "platform/XmlReader.h"

namespace qv {
namespace {

// The tree made straight from the reader's events, with no tree of the
// library's own in between: elements as they end go into their parent, and
// character data that comes in pieces joins the node of its kind before it,
// as one text or CDATA node.
class TreeBuilder final : public XmlContentHandler {
 public:
  std::optional<XmlNode> TakeRoot(XmlReader& reader, XmlParseError& error) {
    // Finish comes first, since the root may already be complete when the reader refuses what
    // follows it. The fallback error serves when the reader has none of its own.
    if (!reader.Finish() || !root_) {
      error = reader.Error().value_or(XmlParseError{"the document has no root element", 0, 0});
      return std::nullopt;
    }
    return std::move(root_);
  }

  bool StartElement(std::string_view qName, const XmlAttributes& attributes) override {
    XmlNode& element = open_.emplace_back();
    element.name = qName;
    element.attributes.reserve(attributes.size());
    for (const XmlAttributeView& attribute : attributes)
      element.attributes.push_back({std::string(attribute.name), std::string(attribute.value)});
    return true;
  }

  bool EndElement(std::string_view) override {
    // Moved out before the pop destroys it; the parent is then the last open element. In
    // <a><b/></a>, b ends with a still open and becomes its child, then a ends with nothing open
    // and becomes the root. Needs an open element, so each end must have had its start.
    XmlNode element = std::move(open_.back());
    open_.pop_back();
    if (open_.empty())
      root_ = std::move(element);
    else
      open_.back().children.push_back(std::move(element));
    return true;
  }

  bool Characters(std::string_view text) override { return Add(XmlNode::Kind::Text, {}, text); }
  bool CData(std::string_view text) override { return Add(XmlNode::Kind::CData, {}, text); }
  bool Comment(std::string_view text) override { return Add(XmlNode::Kind::Comment, {}, text); }
  bool ProcessingInstruction(std::string_view target, std::string_view data) override {
    return Add(XmlNode::Kind::ProcessingInstruction, target, data);
  }

 private:
  // What lies outside the document element is not kept.
  bool Add(XmlNode::Kind kind, std::string_view name, std::string_view value) {
    if (open_.empty()) return true;
    std::vector<XmlNode>& children = open_.back().children;
    // Only the last child can be joined: text, a comment and more text stay three nodes. Comments
    // and processing instructions never join, even side by side.
    const bool joins = kind == XmlNode::Kind::Text || kind == XmlNode::Kind::CData;
    if (joins && !children.empty() && children.back().kind == kind) {
      children.back().value.append(value);
      return true;
    }
    XmlNode& node = children.emplace_back();
    node.kind = kind;
    node.name = name;
    node.value = value;
    return true;
  }

  std::vector<XmlNode> open_;  // the elements begun and not ended, outermost first
  // Stays empty until the outermost element ends.
  std::optional<XmlNode> root_;
};

// Adds a node before its descendants, which gives document order. Recurses once per nesting level,
// as CollectText does.
void CollectElements(const XmlNode& node, std::string_view qName,
                     std::vector<const XmlNode*>& found) {
  if (node.kind != XmlNode::Kind::Element) return;
  if (node.name == qName) found.push_back(&node);
  for (const XmlNode& child : node.children) CollectElements(child, qName, found);
}

// Comments and processing instructions add nothing: <p>a<b>c</b><!--d-->e</p> gives "ace".
void CollectText(const XmlNode& node, std::string& text) {
  if (node.kind == XmlNode::Kind::Text || node.kind == XmlNode::Kind::CData) text += node.value;
  for (const XmlNode& child : node.children) CollectText(child, text);
}

}  // namespace

// An attribute that is present but empty gives a pointer to an empty string, not null.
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
  TreeBuilder builder;
  XmlReader reader(builder);
  // The result can be ignored, because TakeRoot asks the reader for the outcome.
  reader.Feed(document);
  return builder.TakeRoot(reader, error);
}

std::optional<XmlNode> LoadXmlDocument(const std::string& path, XmlParseError& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = {Format("cannot open %s: %s", path.c_str(), strerror(errno)), 0, 0};
    return std::nullopt;
  }
  TreeBuilder builder;
  XmlReader reader(builder);
  char block[64 * 1024];
  for (;;) {
    const ssize_t count = read(fd, block, sizeof block);
    // A signal interrupted the read before it took any data, so it is tried again.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // The message is made before close, which may change errno.
      error = {Format("cannot read %s: %s", path.c_str(), strerror(errno)), 0, 0};
      close(fd);
      return std::nullopt;
    }
    // Blocks may cut the document anywhere, even inside a tag or character, so one reader must see
    // them all in order. The end of the file and a refusal by the reader both leave here, and
    // TakeRoot tells them apart.
    if (count == 0 || !reader.Feed(std::string_view(block, static_cast<size_t>(count)))) break;
  }
  close(fd);
  return builder.TakeRoot(reader, error);
}

}  // namespace qv
