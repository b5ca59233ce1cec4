// Start tags with very many attributes are refused before the XML library,
// whose time for them grows with their square, sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/XmlAttributeLimit.h"
#include "platform/XmlDom.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"
#include "tests/platform/XmlTestSupport.h"

namespace qv {
namespace {

// Accepts every event, so a failed read comes from the reader and never from the handler.
class Counting : public XmlContentHandler {
 public:
  bool StartElement(std::string_view, const XmlAttributes& attributes) override {
    attributesSeen += attributes.size();
    return true;
  }
  bool EndElement(std::string_view) override { return true; }
  bool Characters(std::string_view) override { return true; }
  size_t attributesSeen = 0;
};

// Numbered names keep the attributes distinct, since a repeated name would be an error of its own.
// Attributes(2) gives a0="x" a1="x" with a blank before each.
std::string Attributes(size_t count, std::string_view value = "x") {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += " a" + std::to_string(i) + "=\"" + std::string(value) + "\"";
  return text;
}

// Fed in pieces of `piece` bytes.
bool Read(const std::string& document, size_t piece, std::optional<XmlParseError>& error) {
  Counting counting;
  XmlReader reader(counting);
  bool fed = true;
  for (size_t at = 0; fed && at < document.size(); at += piece)
    fed = reader.Feed(std::string_view(document).substr(at, piece));
  // Finish runs only if each piece was accepted. The error is copied out because the reader ends
  // with this function.
  const bool read = fed && reader.Finish();
  error = reader.Error();
  return read;
}

TEST(XmlAttributeLimit, AnElementWithTooManyAttributesIsRefusedAtOnce) {
  const std::string document = "<r>\n<e" + Attributes(200000) + "/></r>";
  const auto start = std::chrono::steady_clock::now();
  std::optional<XmlParseError> error;
  EXPECT_FALSE(Read(document, document.size(), error));
  // The time limit tells a refusal by count from one that comes only after the library has worked
  // through 200000 attributes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "an element has more than 1000 attributes");
  EXPECT_EQ(error->line, 2);

  // The tree parser must refuse the same document with the same message.
  XmlParseError domError;
  EXPECT_FALSE(ParseXmlDocument(document, domError));
  EXPECT_EQ(domError.message, "an element has more than 1000 attributes");
}

TEST(XmlAttributeLimit, TheLimitHoldsWhateverThePiecesAndOnlyForAttributes) {
  // Equals signs in values, text, comments, CDATA, instructions and end tags count for nothing.
  const std::string noise = "<!-- " + std::string(3000, '=') + " --><?pi " +
                            std::string(3000, '=') + " ?><![CDATA[" + std::string(3000, '=') +
                            "]]>" + std::string(3000, '=');
  // The two cases lie on either side of the limit: 1000 attributes pass and 1001 do not.
  const struct {
    size_t attributes;
    bool read;
  } cases[] = {{kMaxElementAttributes, true}, {kMaxElementAttributes + 1, false}};
  for (const auto& c : cases) {
    // The first value holds an equals sign, a ">" and the other kind of quote, so a count that
    // lost track of the quotes would go wrong. Two elements at the limit follow each other, which
    // passes only if the count starts again for each tag. Each run of 3000 equals signs in the
    // noise would exceed the limit by itself.
    const std::string document = "<r>" + noise + "<e" + Attributes(c.attributes, "a=b>c'd") + ">" +
                                 noise + "</e><e" + Attributes(c.attributes, "'") + "/></r>";
    // Pieces of 1 and 7 bytes cut through tags, values and comment marks, so the count has to
    // carry its state from one Feed to the next.
    for (const size_t piece : {size_t{1}, size_t{7}, document.size()}) {
      std::optional<XmlParseError> error;
      EXPECT_EQ(Read(document, piece, error), c.read)
          << c.attributes << " in pieces of " << piece << ": " << (error ? error->message : "");
    }
  }
}

TEST(XmlAttributeLimit, TheWriterWritesNoElementTheReaderRefuses) {
  for (const size_t count : {kMaxElementAttributes, kMaxElementAttributes + 1}) {
    std::vector<XmlAttribute> attributes;
    for (size_t i = 0; i < count; ++i) attributes.push_back({"a" + std::to_string(i), "x"});
    test::StringSink sink;
    XmlWriter writer(sink);
    // With one attribute too many the chain must break, and the writer's own error is printed if
    // the outcome is not the expected one.
    EXPECT_EQ(writer.StartDocument() && writer.StartElement("e", attributes) &&
                  writer.EndElement() && writer.EndDocument(),
              count == kMaxElementAttributes)
        << writer.Error();
  }
}

}  // namespace
}  // namespace qv
