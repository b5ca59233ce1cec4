#include "platform/XmlWriter.h"

#include "platform/Format.h"
#include "platform/XmlAttributeLimit.h"
#include "platform/XmlCharacters.h"

namespace qv {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// libxml2 refuses a start tag whose end it does not find within 10,000,000
// bytes; this leaves room for the piece it reads ahead.
constexpr size_t kMaxStartTagBytes = 8 << 20;
// The output is handed to the sink in pieces about this size.
constexpr size_t kFlushBytes = 64 * 1024;

// Attribute values keep TAB, LF and CR only as character references: the
// reader turns literal ones into blanks. A literal CR in text would become LF.
const char* Replacement(char c, bool attribute) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '\r':
      return "&#13;";
    case '"':
      return attribute ? "&quot;" : nullptr;
    case '\t':
      return attribute ? "&#9;" : nullptr;
    case '\n':
      return attribute ? "&#10;" : nullptr;
    default:
      return nullptr;
  }
}

// Appends the text escaped; runs of plain characters go in whole.
void AppendEscaped(std::string_view text, bool attribute, std::string& out) {
  size_t plain = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const char* replacement = Replacement(text[at], attribute);
    if (!replacement) continue;
    out.append(text.data() + plain, at - plain).append(replacement);
    plain = at + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

}  // namespace

struct XmlWriter::State {
  explicit State(OutputSink& output) : sink(output) { out.reserve(kFlushBytes + 4096); }

  bool Usable() const { return error.empty(); }

  bool Fail(const std::string& why) {
    if (error.empty()) error = "XML writer: " + why;
    return false;
  }

  // Every name is checked for every element written: a name is made of
  // name characters only, so the text is looked at again only when it is none.
  bool CheckName(std::string_view name) {
    if (IsXmlName(name)) return true;
    if (std::string why = XmlCharacterProblem(name); !why.empty()) return Fail(why);
    return Fail(Format("\"%.*s\" is not an element or attribute name", int(name.size()),
                       name.data()));
  }

  bool Flush() {
    if (out.empty()) return true;
    const bool written = sink.Write(out.data(), out.size());
    out.clear();
    return written || Fail("the output could not be written");
  }

  bool FlushWhenFull() { return out.size() < kFlushBytes || Flush(); }

  // Content follows the start tag written last.
  void CloseStartTag() {
    if (tagOpen) out += '>';
    tagOpen = false;
  }

  template <class Attributes>
  bool StartElement(std::string_view name, const Attributes& attributes);

  OutputSink& sink;
  std::string error;
  std::string out;
  std::string openNames;           // the open elements' names, one after another
  std::vector<size_t> openStarts;  // where each begins in openNames
  bool started = false;
  bool rootWritten = false;
  bool tagOpen = false;  // the last start tag still lacks its ">" or "/>"
};

template <class Attributes>
bool XmlWriter::State::StartElement(std::string_view name, const Attributes& attributes) {
  if (!Usable()) return false;
  if (!started) return Fail("an element before the document was started");
  if (openStarts.empty() && rootWritten) return Fail("a second root element");
  if (!CheckName(name)) return false;
  if (attributes.size() > kMaxElementAttributes)
    return Fail(Format("%zu attributes are more than a reader accepts", attributes.size()));
  const size_t before = out.size();
  CloseStartTag();
  const size_t tagStart = out.size();
  out.append(1, '<').append(name);
  for (size_t i = 0; i < attributes.size(); ++i) {
    const std::string_view attributeName = attributes[i].name;
    const std::string_view value = attributes[i].value;
    bool refused = !CheckName(attributeName) ||
                   (attributeName == "xmlns" && !Fail("namespace declarations are not written"));
    if (std::string why; !refused && !(why = XmlCharacterProblem(value)).empty())
      refused = !Fail(why);
    for (size_t earlier = 0; !refused && earlier < i; ++earlier)
      if (std::string_view(attributes[earlier].name) == attributeName)
        refused = !Fail(Format("attribute \"%.*s\" given twice", int(attributeName.size()),
                               attributeName.data()));
    if (refused) {
      out.resize(before);
      return false;
    }
    out.append(1, ' ').append(attributeName).append("=\"");
    AppendEscaped(value, true, out);
    out += '"';
  }
  // As the reader counts it: the tag closed by "/>".
  const size_t tagBytes = out.size() - tagStart + 2;
  if (tagBytes > kMaxStartTagBytes) {
    out.resize(before);
    return Fail(Format("a start tag of %zu bytes is longer than a reader accepts", tagBytes));
  }
  tagOpen = true;
  openStarts.push_back(openNames.size());
  openNames.append(name);
  return FlushWhenFull();
}

XmlWriter::XmlWriter(OutputSink& sink) : state_(std::make_unique<State>(sink)) {}

XmlWriter::~XmlWriter() = default;

bool XmlWriter::StartDocument() {
  if (!state_->Usable()) return false;
  if (state_->started) return state_->Fail("the document was started twice");
  state_->started = true;
  state_->out.append(kDeclaration);
  return true;
}

bool XmlWriter::StartElement(std::string_view name, const std::vector<XmlAttribute>& attributes) {
  return state_->StartElement(name, attributes);
}

bool XmlWriter::StartElement(std::string_view name, std::span<const XmlAttributeView> attributes) {
  return state_->StartElement(name, attributes);
}

bool XmlWriter::EndElement() {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (state.openStarts.empty()) return state.Fail("no element is open");
  const size_t start = state.openStarts.back();
  if (state.tagOpen) {
    state.out.append("/>");
    state.tagOpen = false;
  } else {
    state.out.append("</").append(state.openNames, start).append(1, '>');
  }
  state.openNames.resize(start);
  state.openStarts.pop_back();
  if (state.openStarts.empty()) state.rootWritten = true;
  return state.FlushWhenFull();
}

bool XmlWriter::Characters(std::string_view text) {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (state.openStarts.empty()) return state.Fail("character data outside an element");
  if (std::string why = XmlCharacterProblem(text); !why.empty()) return state.Fail(why);
  if (text.empty()) return true;  // an element given empty text stays <name/>
  state.CloseStartTag();
  AppendEscaped(text, false, state.out);
  return state.FlushWhenFull();
}

bool XmlWriter::EndDocument() {
  State& state = *state_;
  if (!state.Usable()) return false;
  if (!state.started) return state.Fail("the document was not started");
  if (!state.openStarts.empty()) return state.Fail("an element is still open");
  if (!state.rootWritten) return state.Fail("the document has no root element");
  return state.Flush();
}

const std::string& XmlWriter::Error() const { return state_->error; }

}  // namespace qv
