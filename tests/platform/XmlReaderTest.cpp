/*
 * Feeds documents to the reader, whole or in pieces, and compares the events that reach a handler.
 * The event log joins character data, so the result can be the same text for any piece size. A
 * parse can end in three ways: it succeeds, it fails with an error that has a message, a code and
 * a line, or the handler stops it, which is not an error. The failing cases also check that no end
 * of document is reported, since a handler may take that as its sign of success.
 */
#include <gtest/gtest.h>

#include "platform/XmlReader.h"
#include "tests/platform/XmlTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::EventLog;

// Long enough for libxml2 to hand the CDATA section over in several pieces.
const std::string kManyEmoji = [] {
  std::string text;
  // Each round adds a four-byte and a two-byte character, 1200 bytes in the end, so cuts between
  // pieces also fall inside characters.
  for (int i = 0; i < 200; ++i) text += "\xF0\x9F\x98\x80\xC3\xA9";
  return text;
}();

// Starts with a byte order mark and packs named, decimal and hexadecimal references into one
// attribute. The part "&#38;#38;" must become "&#38;" and not be resolved a second time.
const std::string kDocument =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Quelvar ver=\"5.5\" appver=\"\" xmlns:D=\"DAV:\">"
    "<f a=\"1\" D:c=\"x&amp;y&#x26;&#38;#38;&#9;&#10;&#13;z\">one<![CDATA[<two>" +
    kManyEmoji +
    "]]>&lt;&#x1F600;</f>"
    "<D:href>\xC3\xA9</D:href><!-- note --><?target data?></Quelvar>";

// The namespace declaration, the comment and the instruction leave no trace here. Text, CDATA and
// references inside the element f come out as one run.
const std::string kEvents =
    "start-document\n"
    "<Quelvar ver=[5.5] appver=[]\n"
    "<f a=[1] D:c=[x&y&&#38;\t\n\rz]\n"
    "text[one<two>" +
    kManyEmoji +
    "<\xF0\x9F\x98\x80]\n"
    "</f\n"
    "<D:href\n"
    "text[\xC3\xA9]\n"
    "</D:href\n"
    "</Quelvar\n"
    "end-document\n";

TEST(XmlReader, ReportsElementsAttributesAndTextWhateverThePieces) {
  // Single bytes cut the byte order mark, references and tags at each possible place, and the last
  // size feeds the document whole.
  for (const size_t piece : {size_t(1), size_t(7), kDocument.size()}) {
    EventLog log;
    XmlReader reader(log);
    EXPECT_TRUE(test::ParseInPieces(reader, kDocument, piece));
    EXPECT_EQ(log.text, kEvents) << "pieces of " << piece;
    EXPECT_FALSE(reader.Error());
  }
}

TEST(XmlReader, TellsAbsentAttributesFromEmptyOnes) {
  // Keeps the two answers of Find as they are, because an optional without a value is how absence
  // is told from an empty value.
  struct Lookup : XmlContentHandler {
    bool StartElement(std::string_view, const XmlAttributes& attributes) override {
      empty = attributes.Find("v");
      absent = attributes.Find("k");
      return true;
    }
    bool EndElement(std::string_view) override { return true; }
    bool Characters(std::string_view) override { return true; }
    std::optional<std::string_view> empty, absent;
  } lookup;
  XmlReader reader(lookup);
  ASSERT_TRUE(reader.Parse("<i v=''/>"));
  // Presence is checked first, since the next line reads the value.
  ASSERT_TRUE(lookup.empty);
  EXPECT_EQ(*lookup.empty, "");
  EXPECT_FALSE(lookup.absent);
}

TEST(XmlReader, ReadsDocumentsOverOneMebibyteInSmallPieces) {
  std::string document = "<Quelvar>";
  // Each round adds two elements and one text. The counter of rounds gives the expected totals
  // below.
  const std::string element = "<u k=\"m_nValue\" v=\"1234567890\"/><f>text &amp; more</f>";
  size_t count = 0;
  while (document.size() < 3 * 1024 * 1024) document += element, ++count;
  document += "</Quelvar>";

  struct Counter : XmlContentHandler {
    bool StartElement(std::string_view, const XmlAttributes&) override {
      ++elements;
      return true;
    }
    bool EndElement(std::string_view) override { return true; }
    bool Characters(std::string_view text) override {
      textBytes += text.size();
      return true;
    }
    size_t elements = 0, textBytes = 0;
  } counter;
  XmlReader reader(counter);
  ASSERT_TRUE(test::ParseInPieces(reader, document, 1000));
  // Two elements per round plus the root.
  EXPECT_EQ(counter.elements, 2 * count + 1);
  // The reference "&amp;" reaches the handler as one character, so each text counts 11 bytes.
  EXPECT_EQ(counter.textBytes, count * std::string("text & more").size());
}

TEST(XmlReader, MalformedDocumentsGiveTheMessageAndLine) {
  struct Case {
    const char* document;
    int line;
  } cases[] = {
      {"<a>\n<b>\n</a>", 3},             // mismatched end tag
      {"<a>\n<b x='1' x='2'/></a>", 2},  // attribute given twice
      {"<a>\n\n<b>&nope;</b></a>", 3},   // undeclared entity
      {"<a>\n\x01</a>", 2},              // a character XML cannot carry
      {"<a>\n<p:b/></a>", 2},            // undeclared prefix
      {"<a/>\n<b/>", 2},                 // second root
      {"<a>\n<b>", 2},                   // document ends inside
      {"", 1},                           // nothing at all
      {"<a>\xC3\x28</a>", 1},            // broken UTF-8
  };
  for (const Case& c : cases) {
    EventLog log;
    XmlReader reader(log);
    EXPECT_FALSE(reader.Parse(c.document)) << c.document;
    ASSERT_TRUE(reader.Error()) << c.document;
    EXPECT_FALSE(reader.Error()->message.empty());
    EXPECT_NE(reader.Error()->code, 0);
    EXPECT_EQ(reader.Error()->line, c.line) << c.document << ": " << reader.Error()->message;
    // Malformed input must not look like a stop by the handler.
    EXPECT_FALSE(reader.Stopped());
    EXPECT_EQ(log.text.find("end-document"), std::string::npos);
  }
}

// libxml2 can end such a parse without reporting an error.
TEST(XmlReader, TextThatDoesNotMatchItsEncodingFailsInAnyPieces) {
  // In Shift_JIS the byte 81 starts a two-byte character that 20 cannot complete. ISO-8859-11
  // assigns no character to FF and FC.
  const std::string documents[] = {
      "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a>\x81\x20</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-11\"?><a b=\"\xE9\">\xFF\xFC</a>",
  };
  for (const std::string& document : documents) {
    for (const size_t piece : {size_t(1), size_t(17), document.size()}) {
      EventLog log;
      XmlReader reader(log);
      EXPECT_FALSE(test::ParseInPieces(reader, document, piece))
          << document << " in pieces of " << piece;
      // The reader has to supply an error even where the library gave none, or callers would see a
      // failure without a reason.
      ASSERT_TRUE(reader.Error());
      EXPECT_FALSE(reader.Error()->message.empty());
      EXPECT_EQ(log.text.find("end-document"), std::string::npos);
    }
  }
}

TEST(XmlReader, RefusesMalformedUtf8InCdataSectionsReadInPieces) {
  // C0 A0 is an overlong form of a blank, which UTF-8 forbids. Inside CDATA there is no markup
  // that would make the parse fail anyway.
  const std::string document = "<a>\n<![CDATA[x\xC0\xA0y]]></a>";
  for (const size_t piece : {size_t(1), size_t(7), document.size()}) {
    EventLog log;
    XmlReader reader(log);
    EXPECT_FALSE(test::ParseInPieces(reader, document, piece));
    ASSERT_TRUE(reader.Error());
    EXPECT_EQ(reader.Error()->line, 2) << reader.Error()->message;
    // Not even the valid "x" before the bad bytes may reach the handler, whatever the piece size.
    EXPECT_EQ(log.text, "start-document\n<a\n") << "pieces of " << piece;
  }
}

TEST(XmlReader, RefusesEveryDoctypeAndReadsNothingFromDisk) {
  test::ScratchFolder folder;
  const std::string secret = folder / "secret";
  test::WriteFile(secret, "SECRET-CONTENT");
  const std::string url = "file://" + secret;
  // The cases are a bare DOCTYPE, an external subset, an external entity, a parameter entity that
  // is used at once, and an entity built from repeats of another. The same message for each shows
  // that the declaration itself is refused, before its content matters.
  const std::string cases[] = {
      "<!DOCTYPE a>\n<a/>",
      "<!DOCTYPE a SYSTEM \"" + url + "\">\n<a>&x;</a>",
      "<?xml version='1.0'?>\n<!DOCTYPE a [<!ENTITY x SYSTEM \"" + url + "\">]>\n<a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a/>",
      "<!DOCTYPE a [<!ENTITY l \"lol\"><!ENTITY l2 \"&l;&l;&l;&l;&l;&l;&l;&l;\">]><a>&l2;</a>",
  };
  for (const std::string& document : cases) {
    // Created after the file was written and anew for each document, so an access can be traced to
    // one case.
    test::FileAccessWatch watch(secret);
    EventLog log;
    XmlReader reader(log);
    EXPECT_FALSE(reader.Parse(document)) << document;
    ASSERT_TRUE(reader.Error()) << document;
    EXPECT_EQ(reader.Error()->message, "a DOCTYPE is not allowed");
    // The log writes "<" only for elements, so its absence means that none was reported. A start
    // of document is allowed.
    EXPECT_EQ(log.text.find('<'), std::string::npos) << log.text;
    EXPECT_FALSE(watch.Touched()) << document;
  }
}

TEST(XmlReader, AHandlerStopsTheParse) {
  // Logs the element before refusing it, so b still appears in the log although it is the one that
  // stops the parse.
  struct StopAtSecond : EventLog {
    bool StartElement(std::string_view name, const XmlAttributes& attributes) override {
      EventLog::StartElement(name, attributes);
      return name != "b";
    }
  } handler;
  XmlReader reader(handler);
  EXPECT_FALSE(reader.Parse("<a><b><c/></b><d/></a>"));
  // Stopped and Error answer different questions: the handler ended the parse and the document
  // itself had no fault.
  EXPECT_TRUE(reader.Stopped());
  EXPECT_FALSE(reader.Error());
  EXPECT_EQ(handler.text, "start-document\n<a\n<b\n");
  // A stop is final: the reader takes no more input and cannot be finished.
  EXPECT_FALSE(reader.Feed("<e/>"));
  EXPECT_FALSE(reader.Finish());
}

TEST(XmlReader, ConvertsDeclaredEncodingsToUtf8) {
  EventLog log;
  XmlReader reader(log);
  // The single byte E9 is é in ISO-8859-1. The handler must get it as C3 A9, in the attribute as
  // well as in the text.
  ASSERT_TRUE(reader.Parse("<?xml version='1.0' encoding='ISO-8859-1'?><a v='\xE9'>\xE9</a>"));
  EXPECT_EQ(log.text, "start-document\n<a v=[\xC3\xA9]\ntext[\xC3\xA9]\n</a\nend-document\n");
}

}  // namespace
}  // namespace qv
