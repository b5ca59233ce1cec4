#include "platform/XmlWriter.h"

#include <libxml/xmlwriter.h>

#include <algorithm>

#include "platform/Format.h"
#include "platform/XmlAttributeLimit.h"
#include "platform/XmlCharacters.h"

namespace qv {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// libxml2 refuses a start tag whose end it does not find within 10,000,000
// bytes; this leaves room for the piece it reads ahead.
constexpr size_t kMaxStartTagBytes = 8 << 20;

// Attribute values keep TAB, LF and CR only as character references: the
// reader turns literal ones into blanks. A literal CR in text would become LF.
void Escape(std::string_view text, bool attribute, std::string& out) {
  out.clear();
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

struct XmlWriter::State {
  explicit State(OutputSink& output) : sink(output) {}

  static int Write(void* context, const char* data, int size) {
    State& state = *static_cast<State*>(context);
    if (state.detached) return size;
    if (state.sink.Write(data, static_cast<size_t>(size))) return size;
    state.sinkFailed = true;
    return -1;
  }

  bool Usable() const { return writer && error.empty(); }

  bool Fail(const std::string& why) {
    if (error.empty()) error = "XML writer: " + why;
    return false;
  }

  bool Check(int result) {
    return result >= 0 ||
           Fail(sinkFailed ? "the output could not be written" : "the XML library failed");
  }

  bool CheckName(std::string_view name) {
    if (std::string why = XmlCharacterProblem(name); !why.empty()) return Fail(why);
    return IsXmlName(name) || Fail(Format("\"%.*s\" is not an element or attribute name",
                                          int(name.size()), name.data()));
  }

  bool WriteRaw(std::string_view bytes) {
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
      const size_t size = std::min(kPiece, bytes.size() - at);
      if (!Check(
              xmlTextWriterWriteRawLen(writer, BAD_CAST bytes.data() + at, static_cast<int>(size))))
        return false;
    }
    return true;
  }

  OutputSink& sink;
  xmlTextWriterPtr writer = nullptr;
  std::string error;
  std::string escaped;
  std::vector<std::string> escapedValues;
  int depth = 0;
  bool started = false;
  bool rootWritten = false;
  bool sinkFailed = false;
  bool detached = false;
};

XmlWriter::XmlWriter(OutputSink& sink) : state_(std::make_unique<State>(sink)) {
  XmlInitialize();
  xmlOutputBufferPtr output = xmlOutputBufferCreateIO(State::Write, nullptr, state_.get(), nullptr);
  if (output) state_->writer = xmlNewTextWriter(output);
  if (!state_->writer) {
    if (output) xmlOutputBufferClose(output);
    state_->error = "XML writer: the XML library failed";
  }
}

XmlWriter::~XmlWriter() {
  if (!state_->writer) return;
  // What a failed or unfinished document still holds is not delivered.
  state_->detached = true;
  xmlFreeTextWriter(state_->writer);
}

bool XmlWriter::StartDocument() {
  if (!state_->Usable()) return false;
  if (state_->started) return state_->Fail("the document was started twice");
  state_->started = true;
  return state_->WriteRaw(kDeclaration);
}

bool XmlWriter::StartElement(std::string_view name, const std::vector<XmlAttribute>& attributes) {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (!state.started) return state.Fail("an element before the document was started");
  if (state.depth == 0 && state.rootWritten) return state.Fail("a second root element");
  if (!state.CheckName(name)) return false;
  if (attributes.size() > kMaxElementAttributes)
    return state.Fail(Format("%zu attributes are more than a reader accepts", attributes.size()));
  size_t tagBytes = name.size() + 3;  // "<", name, "/>"
  state.escapedValues.resize(attributes.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    const XmlAttribute& attribute = attributes[i];
    if (!state.CheckName(attribute.name)) return false;
    if (attribute.name == "xmlns") return state.Fail("namespace declarations are not written");
    if (std::string why = XmlCharacterProblem(attribute.value); !why.empty())
      return state.Fail(why);
    for (size_t earlier = 0; earlier < i; ++earlier)
      if (attributes[earlier].name == attribute.name)
        return state.Fail(Format("attribute \"%s\" given twice", attribute.name.c_str()));
    Escape(attribute.value, true, state.escapedValues[i]);
    tagBytes += attribute.name.size() + state.escapedValues[i].size() + 4;  // blank, =, quotes
  }
  if (tagBytes > kMaxStartTagBytes)
    return state.Fail(Format("a start tag of %zu bytes is longer than a reader accepts", tagBytes));
  if (!state.Check(xmlTextWriterStartElement(state.writer, BAD_CAST std::string(name).c_str())))
    return false;
  ++state.depth;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (!state.Check(
            xmlTextWriterStartAttribute(state.writer, BAD_CAST attributes[i].name.c_str())) ||
        !state.WriteRaw(state.escapedValues[i]) ||
        !state.Check(xmlTextWriterEndAttribute(state.writer)))
      return false;
  }
  return true;
}

bool XmlWriter::EndElement() {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (state.depth == 0) return state.Fail("no element is open");
  if (!state.Check(xmlTextWriterEndElement(state.writer))) return false;
  if (--state.depth == 0) state.rootWritten = true;
  return true;
}

bool XmlWriter::Characters(std::string_view text) {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (state.depth == 0) return state.Fail("character data outside an element");
  if (std::string why = XmlCharacterProblem(text); !why.empty()) return state.Fail(why);
  if (text.empty()) return true;  // an element given empty text stays <name/>
  Escape(text, false, state.escaped);
  return state.WriteRaw(state.escaped);
}

bool XmlWriter::EndDocument() {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (!state.started) return state.Fail("the document was not started");
  if (state.depth > 0) return state.Fail("an element is still open");
  if (!state.rootWritten) return state.Fail("the document has no root element");
  return state.Check(xmlTextWriterFlush(state.writer));
}

const std::string& XmlWriter::Error() const { return state_->error; }

}  // namespace qv
