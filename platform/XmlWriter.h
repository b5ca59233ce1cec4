// Writes one XML document to a sink: the declaration
// <?xml version="1.0" encoding="UTF-8"?>, then elements, attributes and
// character data as given, UTF-8, without indentation or white space of its
// own. An element with nothing inside is written as <name .../>.
// Every text must be UTF-8 of characters XML 1.0 can carry; anything else
// fails the document, so the reader never meets a document it refuses. TAB,
// LF and CR in attribute values are written as character references and so
// survive reading. After the first failure every call fails.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OutputSink.h"
#include "platform/XmlTypes.h"

namespace qv {

class XmlWriter {
 public:
  explicit XmlWriter(OutputSink& sink);
  ~XmlWriter();
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;

  bool StartDocument();
  // Names have no prefix ("f", "Quelvar"), since no namespace is declared;
  // attributes are written in the order given.
  bool StartElement(std::string_view name, const std::vector<XmlAttribute>& attributes = {});
  // The same for texts the caller keeps until the call returns.
  bool StartElement(std::string_view name, std::span<const XmlAttributeView> attributes);
  bool EndElement();
  bool Characters(std::string_view text);
  // Every element ended; flushes the output. The document is complete only
  // when this succeeds: the output goes to the sink in pieces as it grows,
  // and what is still held when the writer goes is never delivered.
  bool EndDocument();

  // Why the document failed; empty while it has not.
  const std::string& Error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv
