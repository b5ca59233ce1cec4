/*
 * Passes pushed chunks to an XmlPushParser and turns the libxml2 callbacks it triggers into calls
 * on the caller's handler. Callbacks find their object through the parser's user data and do
 * nothing once the parser has stopped or failed; names and text are checked before a start tag or
 * content event goes out. The handler's answer goes back through Answer, where false stops the
 * parse. Start tags share one attribute list and prefixed element names share one buffer, so views
 * given to a handler die with the event.
 */
#include "platform/XmlReader.h"

#include "platform/XmlCharacters.h"
#include "platform/XmlPushParser.h"

namespace qv {
namespace {

// The text must be non-null and zero-terminated; callers test an optional prefix or data first.
std::string_view View(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

// Compares the name as written, prefix included: "D:href" does not match "href", whatever
// namespace either stands for.
std::optional<std::string_view> XmlAttributes::Find(std::string_view qName) const {
  for (const XmlAttributeView& item : items_)
    if (item.name == qName) return item.value;
  return std::nullopt;
}

// Turns libxml2's SAX2 callbacks into the handler's events.
class XmlSaxEvents {
 public:
  // Only a reference to the handler is kept, so it must outlive the reader.
  explicit XmlSaxEvents(XmlContentHandler& handler) : handler_(handler), parser_(&Sax(), this) {}

  XmlPushParser& Parser() { return parser_; }

 private:
  // Null once a handler has stopped the parse or an error is kept, so a callback that still
  // arrives then reaches no handler.
  static XmlSaxEvents* Active(void* userData) {
    XmlPushParser& parser = XmlPushParser::From(userData);
    return parser.Active() ? static_cast<XmlSaxEvents*>(parser.Owner()) : nullptr;
  }

  void Answer(bool proceed) {
    if (!proceed) parser_.Stop();
  }

  // libxml2 lets some malformed UTF-8 through (in CDATA sections read in
  // pieces); nothing of the kind reaches a handler.
  bool Acceptable(std::string_view text) {
    std::string problem = XmlCharacterProblem(text);
    if (problem.empty()) return true;
    parser_.Refuse(std::move(problem), XML_ERR_INVALID_CHAR);
    return false;
  }

  // Without a prefix the view points at the parser's own name and `storage` is untouched; with "D"
  // and "href" it points at "D:href" in `storage` and lasts until that changes.
  static std::string_view QualifiedName(const xmlChar* prefix, const xmlChar* localName,
                                        std::string& storage) {
    if (!prefix) return View(localName);
    storage.assign(View(prefix)).append(1, ':').append(View(localName));
    return storage;
  }

  static void OnStartDocument(void* userData) {
    if (XmlSaxEvents* self = Active(userData)) self->Answer(self->handler_.StartDocument());
  }

  static void OnEndDocument(void* userData) {
    if (XmlSaxEvents* self = Active(userData)) self->Answer(self->handler_.EndDocument());
  }

  // libxml2 hands over an attribute's "&" as "&#38;" unless it substitutes
  // entities, which it must not.
  static std::string_view AttributeValue(std::string_view raw, std::vector<std::string>& storage) {
    if (raw.find('&') == std::string_view::npos) return raw;
    std::string& value = storage.emplace_back();
    for (size_t at = 0; at < raw.size(); ++at) {
      value += raw[at];
      // Skips the rest of the reference after keeping its "&": "a&#38;b" gives "a&b". The result
      // is not scanned again, so "&#38;#38;" gives "&#38;".
      if (raw[at] == '&' && raw.substr(at + 1, 4) == "#38;") at += 4;
    }
    return value;
  }

  // `attributes` holds five pointers per attribute: local name, prefix, URI,
  // value start and value end.
  static void OnStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix,
                             const xmlChar*, int, const xmlChar**, int count, int,
                             const xmlChar** attributes) {
    XmlSaxEvents* self = Active(userData);
    if (!self) return;
    XmlAttributes& list = self->attributes_;
    list.items_.clear();
    list.storage_.clear();
    // An attribute adds at most two strings, a prefixed name and a decoded value. A reallocation
    // would move short strings, whose characters lie inside the string object, and leave earlier
    // views dangling.
    list.storage_.reserve(2 * count);  // views into it must not move
    for (int i = 0; i < count; ++i) {
      const xmlChar** attribute = attributes + 5 * i;
      std::string_view name = View(attribute[0]);
      if (attribute[1])
        name = QualifiedName(attribute[1], attribute[0], list.storage_.emplace_back());
      // The value is not zero-terminated; its length comes from the two pointers.
      const std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                                 static_cast<size_t>(attribute[4] - attribute[3]));
      list.items_.push_back({name, AttributeValue(raw, list.storage_)});
      // The refusal is already recorded here, and the half-filled list never reaches the handler.
      if (!self->Acceptable(list.items_.back().name) || !self->Acceptable(list.items_.back().value))
        return;
    }
    const std::string_view name = QualifiedName(prefix, localName, self->name_);
    if (self->Acceptable(name)) self->Answer(self->handler_.StartElement(name, list));
  }

  static void OnEndElement(void* userData, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar*) {
    // The name needs no second check: it passed Acceptable at the start tag, or the parser is no
    // longer active.
    if (XmlSaxEvents* self = Active(userData))
      self->Answer(self->handler_.EndElement(QualifiedName(prefix, localName, self->name_)));
  }

  static void OnCharacters(void* userData, const xmlChar* text, int length) {
    XmlSaxEvents* self = Active(userData);
    const std::string_view characters(reinterpret_cast<const char*>(text),
                                      static_cast<size_t>(length));
    if (self && self->Acceptable(characters)) self->Answer(self->handler_.Characters(characters));
  }

  static void OnCData(void* userData, const xmlChar* text, int length) {
    XmlSaxEvents* self = Active(userData);
    const std::string_view characters(reinterpret_cast<const char*>(text),
                                      static_cast<size_t>(length));
    if (self && self->Acceptable(characters)) self->Answer(self->handler_.CData(characters));
  }

  static void OnComment(void* userData, const xmlChar* text) {
    XmlSaxEvents* self = Active(userData);
    if (self && self->Acceptable(View(text))) self->Answer(self->handler_.Comment(View(text)));
  }

  static void OnProcessingInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
    XmlSaxEvents* self = Active(userData);
    // An instruction without data, such as <?target?>, comes with a null pointer and is reported
    // with empty text.
    const std::string_view text = data ? View(data) : std::string_view();
    if (self && self->Acceptable(View(target)) && self->Acceptable(text))
      self->Answer(self->handler_.ProcessingInstruction(View(target), text));
  }

  static xmlSAXHandler MakeSax() {
    xmlSAXHandler sax{};
    // Without this mark libxml2 ignores the namespace-aware element callbacks set below.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = OnStartDocument;
    sax.endDocument = OnEndDocument;
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    // White space that libxml2 deems ignorable is reported as ordinary character data.
    sax.ignorableWhitespace = OnCharacters;
    sax.cdataBlock = OnCData;
    sax.comment = OnComment;
    sax.processingInstruction = OnProcessingInstruction;
    return sax;
  }

  static const xmlSAXHandler& Sax() {
    // Built once, on first use, and shared by all readers; it holds no state of a single document.
    static const xmlSAXHandler sax = MakeSax();
    return sax;
  }

  XmlContentHandler& handler_;
  XmlAttributes attributes_;
  std::string name_;
  // Declared last, so it is made after the attribute list and name buffer its callbacks use, and
  // destroyed before them.
  XmlPushParser parser_;
};

XmlReader::XmlReader(XmlContentHandler& handler)
    : events_(std::make_unique<XmlSaxEvents>(handler)) {}

// Defined here because unique_ptr needs the complete XmlSaxEvents to delete it.
XmlReader::~XmlReader() = default;

bool XmlReader::Feed(std::string_view chunk) { return events_->Parser().Feed(chunk); }

bool XmlReader::Finish() { return events_->Parser().Finish(); }

// Finish is skipped when Feed fails.
bool XmlReader::Parse(std::string_view document) { return Feed(document) && Finish(); }

int XmlReader::CurrentLine() const { return events_->Parser().Line(); }

bool XmlReader::Stopped() const { return events_->Parser().Stopped(); }

const std::optional<XmlParseError>& XmlReader::Error() const { return events_->Parser().Error(); }

}  // namespace qv
