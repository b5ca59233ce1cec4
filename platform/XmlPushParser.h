// libxml2's push parser with the settings every document gets, since
// documents come from outside: no network, no DTD loading, no entity
// substitution, any DOCTYPE refused, too many attributes refused before the
// library sees them, the first error kept and the parse ended there. Internal to the XML reader and
// the document tree.
#pragma once

#include <libxml/parser.h>

#include <optional>
#include <string_view>

#include "platform/XmlAttributeLimit.h"
#include "platform/XmlTypes.h"

namespace qv {

class XmlPushParser {
 public:
  // `sax` holds the caller's handlers (user data: the parser context, see
  // From).
  XmlPushParser(const xmlSAXHandler* sax, void* owner);
  ~XmlPushParser();
  XmlPushParser(const XmlPushParser&) = delete;
  XmlPushParser& operator=(const XmlPushParser&) = delete;

  // The parser behind the user data a SAX handler receives.
  static XmlPushParser& From(void* userData);

  // False once the document failed or was stopped.
  bool Feed(std::string_view chunk);
  // Ends the document; true when it was complete, well-formed and not stopped.
  bool Finish();
  // From a handler: ends the parse, no further events come.
  void Stop();
  // From a handler: the document is refused for this reason, at the current line.
  void Refuse(std::string message, int code);

  bool Active() const { return !stopped_ && !error_; }
  bool Stopped() const { return stopped_; }
  const std::optional<XmlParseError>& Error() const { return error_; }
  void* Owner() const { return owner_; }
  // The line the parser has reached (1-based); inside an event, the event's line.
  int Line() const;

 private:
  static void KeepFirstError(void* userData, xmlErrorPtr error);
  static void RefuseDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*);
  static void NoteEndDocument(void* userData);
  void SetError(std::string message, int code, int line);
  void Parse(const char* data, size_t size, bool last);

  void* owner_;
  XmlAttributeLimit attributeLimit_;
  xmlParserCtxtPtr context_ = nullptr;
  endDocumentSAXFunc endDocument_ = nullptr;
  bool ended_ = false;
  std::optional<XmlParseError> error_;
  bool stopped_ = false;
  bool finished_ = false;
};

}  // namespace qv
