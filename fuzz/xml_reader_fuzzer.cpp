/*
 * Feeds a document in pieces of a fuzzed size to the event reader, then whole to the tree parser,
 * and aborts when a check on either fails. Recorder turns the reader's callbacks into a list of
 * events. When the document was accepted and no colon was noted, CheckRoundTrip writes that list
 * out, reads it back through a second Recorder and compares the two. The tree parser's verdict is
 * not compared with the reader's: only the texts in its tree are checked.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "platform/XmlDom.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// For a Text event, name holds the character data; attributes are filled for Start only.
struct Event {
  enum Kind { Start, End, Text } kind;
  std::string name;
  std::vector<qv::XmlAttribute> attributes;
};

// Keeps the events (adjacent character data joined), checks every text is
// UTF-8, and stops after `stopAfter` events when that is not zero.
class Recorder : public qv::XmlContentHandler {
 public:
  explicit Recorder(size_t stopAfter) : stopAfter_(stopAfter) {}

  bool StartElement(std::string_view name, const qv::XmlAttributes& attributes) override {
    Event event{Event::Start, std::string(name), {}};
    for (const qv::XmlAttributeView& attribute : attributes) {
      Require(qv::IsValidUtf8(attribute.name) && qv::IsValidUtf8(attribute.value));
      Require(attributes.Find(attribute.name).has_value());
      event.attributes.push_back({std::string(attribute.name), std::string(attribute.value)});
    }
    return Add(std::move(event));
  }
  bool EndElement(std::string_view name) override {
    return Add({Event::End, std::string(name), {}});
  }
  bool Characters(std::string_view text) override {
    Require(qv::IsValidUtf8(text));
    // Text may arrive in several pieces, cut differently on the second reading; joining them lets
    // CheckRoundTrip compare event by event.
    if (!events.empty() && events.back().kind == Event::Text) {
      events.back().name += text;
      return true;
    }
    return Add({Event::Text, std::string(text), {}});
  }

  std::vector<Event> events;
  bool prefixed = false;

 private:
  bool Add(Event event) {
    Require(qv::IsValidUtf8(event.name));
    prefixed = prefixed || event.name.find(':') != std::string::npos;
    for (const auto& attribute : event.attributes)
      prefixed = prefixed || attribute.name.find(':') != std::string::npos;
    events.push_back(std::move(event));
    // The event that reaches the limit is kept but answers false: with stopAfter 3, the third one
    // asks the reader to stop. Text joined to the last event never gets here and so does not
    // count.
    return stopAfter_ == 0 || events.size() < stopAfter_;
  }
  size_t stopAfter_;
};

class StringSink : public qv::OutputSink {
 public:
  bool Write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// What the reader accepted, the writer can write, and reading that gives the same events.
void CheckRoundTrip(const std::vector<Event>& events) {
  StringSink sink;
  qv::XmlWriter writer(sink);
  Require(writer.StartDocument());
  for (const Event& event : events) {
    // EndElement takes no name, so the writer must know the open element itself; the comparison
    // below shows whether it closed the right one.
    const bool written = event.kind == Event::Start
                             ? writer.StartElement(event.name, event.attributes)
                         : event.kind == Event::End ? writer.EndElement()
                                                    : writer.Characters(event.name);
    Require(written);
  }
  Require(writer.EndDocument());
  Recorder again(0);
  qv::XmlReader reader(again);
  Require(reader.Parse(sink.text));
  Require(again.events.size() == events.size());
  for (size_t i = 0; i < events.size(); ++i) {
    Require(again.events[i].kind == events[i].kind && again.events[i].name == events[i].name);
    Require(again.events[i].attributes.size() == events[i].attributes.size());
    for (size_t a = 0; a < events[i].attributes.size(); ++a)
      Require(again.events[i].attributes[a].name == events[i].attributes[a].name &&
              again.events[i].attributes[a].value == events[i].attributes[a].value);
  }
}

void CheckTree(const qv::XmlNode& node) {
  Require(qv::IsValidUtf8(node.name) && qv::IsValidUtf8(node.value));
  for (const qv::XmlAttribute& attribute : node.attributes)
    Require(qv::IsValidUtf8(attribute.name) && qv::IsValidUtf8(attribute.value));
  for (const qv::XmlNode& child : node.children) CheckTree(child);
}

}  // namespace

// The first byte picks the size of the pieces, the second after how many
// events the handler stops (0: never); the rest is the document.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // 1 to 256 bytes, so the loop below moves on even for a first byte of 0.
  const size_t piece = data[0] + 1;
  const size_t stopAfter = data[1];
  const std::string_view document(reinterpret_cast<const char*>(data + 2), size - 2);

  Recorder recorder(stopAfter);
  qv::XmlReader reader(recorder);
  bool fed = true;
  for (size_t at = 0; fed && at < document.size(); at += piece)
    fed = reader.Feed(document.substr(at, piece));
  const bool accepted = fed && reader.Finish();
  // A refusal must have a cause, a stop by the handler or an error, and an accepted document must
  // have neither.
  Require(accepted != (reader.Stopped() || reader.Error().has_value()));
  if (accepted && !recorder.prefixed) CheckRoundTrip(recorder.events);

  qv::XmlParseError error;
  if (const auto root = qv::ParseXmlDocument(document, error)) CheckTree(*root);
  return 0;
}
