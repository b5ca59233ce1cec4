#include "platform/XmlPushParser.h"

#include <libxml/SAX2.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <mutex>

namespace qv {
namespace {

// xmlParseChunk takes an int count; pieces this size also keep the parser's
// own input buffer small.
constexpr size_t kMaxPiece = 256 * 1024;

xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

void IgnoreMessage(void*, xmlErrorPtr) {}
void IgnoreText(void*, const char*, ...) {}

std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

void XmlInitialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlCheckVersion(LIBXML_VERSION);
    xmlInitParser();
    // No file or address is ever opened on a document's behalf.
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    xmlThrDefSetStructuredErrorFunc(nullptr, IgnoreMessage);
    xmlThrDefSetGenericErrorFunc(nullptr, IgnoreText);
  });
  // The library's error hooks are per thread; errors that reach them have no
  // parser to report to and would otherwise be printed.
  xmlSetStructuredErrorFunc(nullptr, IgnoreMessage);
  xmlSetGenericErrorFunc(nullptr, IgnoreText);
}

XmlPushParser::XmlPushParser(const xmlSAXHandler* sax, void* owner) : owner_(owner) {
  XmlInitialize();
  context_ = xmlCreatePushParserCtxt(const_cast<xmlSAXHandler*>(sax), nullptr, nullptr, 0, nullptr);
  if (!context_) {
    SetError("the XML parser could not be created", XML_ERR_NO_MEMORY, 0);
    return;
  }
  // Neither XML_PARSE_NOENT nor XML_PARSE_DTDLOAD nor XML_PARSE_HUGE: entities
  // stay unexpanded, no DTD is read and the library's size limits hold.
  xmlCtxtUseOptions(context_, XML_PARSE_NONET);
  context_->_private = this;
  context_->sax->internalSubset = RefuseDoctype;
  context_->sax->externalSubset = RefuseDoctype;
  context_->sax->serror = KeepFirstError;
  endDocument_ = context_->sax->endDocument;
  context_->sax->endDocument = NoteEndDocument;
}

XmlPushParser::~XmlPushParser() {
  if (!context_) return;
  if (context_->myDoc) xmlFreeDoc(context_->myDoc);
  xmlFreeParserCtxt(context_);
}

XmlPushParser& XmlPushParser::From(void* userData) {
  return *static_cast<XmlPushParser*>(static_cast<xmlParserCtxtPtr>(userData)->_private);
}

bool XmlPushParser::Feed(std::string_view chunk) {
  while (!chunk.empty() && Active() && !finished_) {
    const size_t piece = std::min(chunk.size(), kMaxPiece);
    if (!attributeLimit_.Take(chunk.substr(0, piece))) {
      SetError(attributeLimit_.Refusal(), XML_ERR_USER_STOP, attributeLimit_.Line());
      break;
    }
    Parse(chunk.data(), piece, false);
    chunk.remove_prefix(piece);
  }
  return Active() && !finished_;
}

bool XmlPushParser::Finish() {
  if (finished_) return false;
  finished_ = true;
  if (!Active()) return false;
  Parse(nullptr, 0, true);
  return Active();
}

void XmlPushParser::Stop() {
  if (stopped_) return;
  stopped_ = true;
  xmlStopParser(context_);
}

int XmlPushParser::Line() const { return context_ ? xmlSAX2GetLineNumber(context_) : 0; }

void XmlPushParser::KeepFirstError(void* userData, xmlErrorPtr error) {
  if (!error || error->level < XML_ERR_ERROR) return;  // warnings do not end a document
  From(userData).SetError(Trimmed(error->message), error->code, error->line);
}

void XmlPushParser::NoteEndDocument(void* userData) {
  XmlPushParser& parser = From(userData);
  parser.ended_ = true;
  if (parser.endDocument_) parser.endDocument_(userData);
}

void XmlPushParser::Refuse(std::string message, int code) {
  SetError(std::move(message), code, xmlSAX2GetLineNumber(context_));
  xmlStopParser(context_);
}

void XmlPushParser::RefuseDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  From(userData).Refuse("a DOCTYPE is not allowed", XML_ERR_USER_STOP);
}

void XmlPushParser::SetError(std::string message, int code, int line) {
  if (error_ || stopped_) return;
  error_ = XmlParseError{std::move(message), code, line};
}

void XmlPushParser::Parse(const char* data, size_t size, bool last) {
  const int result = xmlParseChunk(context_, data, static_cast<int>(size), last ? 1 : 0);
  // Some failures end the parse without passing our error hook (an encoding
  // error halts it silently); a halted or unfinished document is no document.
  const bool halted = context_->instate == XML_PARSER_EOF && !ended_;
  if (!error_ && !stopped_ && (!context_->wellFormed || halted || (last && !ended_))) {
    const xmlError& known = context_->lastError;
    if (known.level >= XML_ERR_ERROR && known.message)
      SetError(Trimmed(known.message), known.code, known.line);
    else
      SetError(result == XML_ERR_INVALID_ENCODING || result == XML_PARSER_EOF
                   ? "the text cannot be read in the document's encoding"
                   : "the document is not well-formed",
               result, xmlSAX2GetLineNumber(context_));
  }
  // A non-fatal error (an undeclared prefix, for one) would let libxml2 go on.
  if (error_ && context_->instate != XML_PARSER_EOF) xmlStopParser(context_);
}

}  // namespace qv
