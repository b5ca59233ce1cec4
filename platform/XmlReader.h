// A SAX-style reader: the document is pushed in pieces and its elements,
// attributes and character data come back as events. Names are the qualified
// names as written ("D:href"); namespace declarations are not reported.
// Documents come from outside, so nothing is ever loaded on their behalf: a
// DOCTYPE is refused, entities are not expanded, nothing goes to the network.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlTypes.h"

namespace qv {

class XmlSaxEvents;

// The attributes of one start tag in document order, valid during the event only.
class XmlAttributes {
 public:
  size_t size() const { return items_.size(); }
  const XmlAttributeView& operator[](size_t index) const { return items_[index]; }
  std::vector<XmlAttributeView>::const_iterator begin() const { return items_.begin(); }
  std::vector<XmlAttributeView>::const_iterator end() const { return items_.end(); }
  // The value of the attribute with this qualified name; none when absent
  // (an empty value is present).
  std::optional<std::string_view> Find(std::string_view qName) const;

 private:
  friend class XmlSaxEvents;
  std::vector<XmlAttributeView> items_;
  std::vector<std::string> storage_;  // prefixed names and values that needed decoding
};

class XmlContentHandler {
 public:
  virtual ~XmlContentHandler() = default;
  // Every event answers false to stop the parse; no event follows then.
  virtual bool StartDocument() { return true; }
  virtual bool EndDocument() { return true; }
  virtual bool StartElement(std::string_view qName, const XmlAttributes& attributes) = 0;
  virtual bool EndElement(std::string_view qName) = 0;
  // Character data (CDATA sections included) may come in several pieces.
  virtual bool Characters(std::string_view text) = 0;
  // A CDATA section's text, in one or more pieces; by default character data
  // like any other.
  virtual bool CData(std::string_view text) { return Characters(text); }
  // A comment's text; a processing instruction's target and data.
  virtual bool Comment(std::string_view) { return true; }
  virtual bool ProcessingInstruction(std::string_view, std::string_view) { return true; }
};

// Reads one document.
class XmlReader {
 public:
  explicit XmlReader(XmlContentHandler& handler);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  // The next piece of the document, of any size; false once the document
  // failed or a handler stopped it.
  bool Feed(std::string_view chunk);
  // Ends the document: true when it was complete and well-formed and no
  // handler stopped it.
  bool Finish();
  // A whole document in memory.
  bool Parse(std::string_view document);

  // A handler answered false (no parser error is set for that).
  bool Stopped() const;
  // The line the parser has reached (1-based); inside an event, the event's line.
  int CurrentLine() const;
  // Why the document was refused: set on the first syntax error or DOCTYPE.
  const std::optional<XmlParseError>& Error() const;

 private:
  std::unique_ptr<XmlSaxEvents> events_;
};

}  // namespace qv
