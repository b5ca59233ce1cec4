/*
 * Writes documents through the XML writer and checks the exact bytes, the escaping and the
 * refusals. The calls must form one document: start it, open and close elements around one root,
 * then end it. Each call answers whether it worked, which is why the tests chain them with "&&".
 * After a failure the writer keeps refusing and holds an error text. What it accepts is read back
 * with the reader or checked by xmllint, because the writer should never produce something its
 * reader turns down.
 */
#include <gtest/gtest.h>

#include "platform/AtomicFile.h"
#include "platform/XmlReader.h"
#include "platform/XmlWriter.h"
#include "tests/platform/XmlTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::EventLog;
using test::StringSink;

TEST(XmlWriter, WritesOneLineWithoutWhiteSpace) {
  StringSink sink;
  XmlWriter writer(sink);
  EXPECT_TRUE(writer.StartDocument());
  EXPECT_TRUE(writer.StartElement("Quelvar", {{"ver", "5.5"}, {"appver", "20-0-3"}}));
  EXPECT_TRUE(writer.StartElement("f", {{"a", "1"}, {"c", "C_CTreeSettings"}}));
  // In an attribute, tab, line feed and carriage return must become references, since a parser
  // turns the plain characters into blanks. The apostrophe can stay because values stand in double
  // quotes.
  EXPECT_TRUE(
      writer.StartElement("m", {{"k", "m_sName"}, {"v", "a<b>&\"c'\t\n\r\xF0\x9F\x98\x80"}}));
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.StartElement("f"));
  // In text, tab and line feed can stay plain, but a carriage return cannot, because parsers read
  // it as a line feed. The ">" is escaped, so "]]>" never appears in the output.
  EXPECT_TRUE(writer.Characters("x<y>&\"z\"]]>\t\n\r"));
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.StartElement("f"));
  // Empty text does not count as content, so the element is still written in its short form.
  EXPECT_TRUE(writer.Characters(""));
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.EndElement());
  EXPECT_TRUE(writer.EndDocument());
  EXPECT_EQ(writer.Error(), "");
  EXPECT_EQ(sink.text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Quelvar ver=\"5.5\" appver=\"20-0-3\"><f a=\"1\" c=\"C_CTreeSettings\">"
            "<m k=\"m_sName\" v=\"a&lt;b&gt;&amp;&quot;c'&#9;&#10;&#13;\xF0\x9F\x98\x80\"/>"
            "<f>x&lt;y&gt;&amp;\"z\"]]&gt;\t\n&#13;</f><f/></f></Quelvar>");
}

// Names as Linux allows them travel in attribute values and in text.
TEST(XmlWriter, WhatItWritesReadsBackUnchanged) {
  // These cover characters that a parser would change if they were written plainly, text that
  // looks like markup, blanks at the ends, the empty string and the highest code point.
  const std::string values[] = {
      "tab\there",
      "line\nfeed",
      "carriage\rreturn",
      "\r\n\t \t\n",
      "photo \xF0\x9F\x98\x80.jpg",
      "&amp; <not a tag> \"quoted\" 'single'",
      "]]>",
      "  leading and trailing  ",
      "",
      "\xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \xEF\xBF\xBD \xF4\x8F\xBF\xBD",
  };
  for (const std::string& value : values) {
    StringSink sink;
    XmlWriter writer(sink);
    // The same value goes into an attribute and into text, because the two are escaped by
    // different rules.
    ASSERT_TRUE(writer.StartDocument() && writer.StartElement("s", {{"k", "name"}, {"v", value}}) &&
                writer.Characters(value) && writer.EndElement() && writer.EndDocument())
        << writer.Error();
    EventLog log;
    XmlReader reader(log);
    ASSERT_TRUE(reader.Parse(sink.text)) << reader.Error()->message;
    // The log writes no text line when there were no characters, so the empty value needs its own
    // expectation.
    const std::string text = value.empty() ? "" : "text[" + value + "]\n";
    EXPECT_EQ(log.text,
              "start-document\n<s k=[name] v=[" + value + "]\n" + text + "</s\nend-document\n");
  }
}

TEST(XmlWriter, WrittenDocumentsPassXmllint) {
  test::ScratchFolder folder;
  const std::string path = folder / "written.xml";
  // Here the file itself is the sink. It must be committed after the document has ended and before
  // xmllint opens the path.
  AtomicFile file(path);
  ASSERT_TRUE(file.Open());
  XmlWriter writer(file);
  ASSERT_TRUE(writer.StartDocument() && writer.StartElement("Quelvar", {{"ver", "5.5"}}));
  for (int i = 0; i < 100; ++i)
    ASSERT_TRUE(writer.StartElement("s", {{"k", "n\t\n\r"}, {"v", "\xF0\x9F\x98\x80 & <"}}) &&
                writer.Characters("a\rb]]>c") && writer.EndElement());
  ASSERT_TRUE(writer.EndElement() && writer.EndDocument()) << writer.Error();
  ASSERT_TRUE(file.Commit()) << file.ErrorText();
  // An independent parser judges the result, so a mistake shared by the writer and its reader
  // would still show.
  EXPECT_EQ(test::RunProgram({"xmllint", "--noout", path}), 0);
}

TEST(XmlWriter, RefusesWhatXmlCannotCarry) {
  // The first entry needs its length, since a plain literal would end at the null byte. The others
  // are control characters, code points that XML excludes, and sequences that are not valid UTF-8.
  const std::string refused[] = {
      std::string("a\0b", 3),
      "\x01",
      "\x1F",
      "\xEF\xBF\xBE" /* U+FFFE */,
      "\xEF\xBF\xBF" /* U+FFFF */,
      "\xED\xA0\x80" /* lone surrogate */,
      "\xC0\xAF" /* overlong */,
      "\xFF",
      "\xE2\x82" /* cut */,
      "\xF4\x90\x80\x80" /* past U+10FFFF */,
      "\x80",
  };
  enum Place { kAttribute, kText, kName };
  for (const std::string& bad : refused) {
    for (const Place place : {kAttribute, kText, kName}) {
      StringSink sink;
      XmlWriter writer(sink);
      ASSERT_TRUE(writer.StartDocument() && writer.StartElement("root"));
      // The good characters in front make sure that the whole string is examined and not only its
      // start.
      const bool written = place == kAttribute ? writer.StartElement("s", {{"v", "ok" + bad}})
                           : place == kText    ? writer.Characters("ok" + bad)
                                               : writer.StartElement("s" + bad);
      EXPECT_FALSE(written);
      EXPECT_NE(writer.Error(), "");
      // Closing the root would be correct here. It is refused because the earlier failure stays in
      // force, so a damaged document can never be completed.
      EXPECT_FALSE(writer.EndElement());
      EXPECT_FALSE(writer.EndDocument());
    }
  }
}

TEST(XmlWriter, RefusesNamesAndShapesItsReaderWouldRefuse) {
  // Each case gets a writer whose root element is open. That is why a single EndElement already
  // leads outside the root, and why EndDocument alone finds an open element.
  struct Case {
    const char* what;
    bool (*write)(XmlWriter&);
  } cases[] = {
      {"empty name", [](XmlWriter& w) { return w.StartElement(""); }},
      {"blank in a name", [](XmlWriter& w) { return w.StartElement("a b"); }},
      {"name starting with a digit", [](XmlWriter& w) { return w.StartElement("1a"); }},
      {"undeclared prefix", [](XmlWriter& w) { return w.StartElement("p:a"); }},
      {"name starting with a middle dot",
       [](XmlWriter& w) {
         // The middle dot may stand inside a name but not at its start. The literal is split
         // because an "a" directly after the escape would be read as another hexadecimal digit.
         return w.StartElement(
             "\xC2\xB7"
             "a");
       }},
      {"bad attribute name",
       [](XmlWriter& w) {
         return w.StartElement("a", {{"x y", ""}});
       }},
      {"namespace declaration",
       [](XmlWriter& w) {
         return w.StartElement("a", {{"xmlns", "u"}});
       }},
      {"attribute twice",
       [](XmlWriter& w) {
         return w.StartElement("a", {{"k", "1"}, {"k", "2"}});
       }},
      {"second root", [](XmlWriter& w) { return w.EndElement() && w.StartElement("b"); }},
      {"end without element", [](XmlWriter& w) { return w.EndElement() && w.EndElement(); }},
      {"text outside the root", [](XmlWriter& w) { return w.EndElement() && w.Characters("x"); }},
      {"open element at the end", [](XmlWriter& w) { return w.EndDocument(); }},
      {"declaration twice", [](XmlWriter& w) { return w.StartDocument(); }},
  };
  for (const Case& c : cases) {
    StringSink sink;
    XmlWriter writer(sink);
    ASSERT_TRUE(writer.StartDocument() && writer.StartElement("root"));
    EXPECT_FALSE(c.write(writer)) << c.what;
    EXPECT_NE(writer.Error(), "") << c.what;
  }
  StringSink sink;
  XmlWriter writer(sink);
  // The start alone may succeed, but a document without a root element cannot be ended.
  EXPECT_FALSE(writer.StartDocument() && writer.EndDocument()) << "no root element";

  StringSink accepted;
  XmlWriter letters(accepted);
  // The counterpart to the refusals: accented letters are allowed anywhere in a name, and digits,
  // "-", "." and the middle dot after its first character.
  EXPECT_TRUE(letters.StartDocument() &&
              letters.StartElement("\xC3\xA9l\xC3\xA9ment-1.\xC2\xB7_") && letters.EndElement() &&
              letters.EndDocument())
      << letters.Error();
}

TEST(XmlWriter, RefusesStartTagsTooLongForItsReader) {
  struct Case {
    std::string value;
    // The limit applies to the escaped length. Two million "&" grow to 10,000,000 bytes and are
    // refused, although 8,000,000 plain characters pass.
    bool writable;
  } cases[] = {
      {std::string(8000000, 'x'), true},
      {std::string(9000000, 'x'), false},
      {std::string(2000000, '&'), false},  // counted as written: "&amp;"
  };
  for (const Case& c : cases) {
    StringSink sink;
    XmlWriter writer(sink);
    const bool written = writer.StartDocument() &&
                         writer.StartElement("m", {{"k", "m_Data"}, {"v", c.value}}) &&
                         writer.EndElement() && writer.EndDocument();
    // Only the size is printed on a mismatch, since the value itself has millions of characters.
    ASSERT_EQ(written, c.writable) << c.value.size();
    if (written) {
      // A start tag just under the limit must also be accepted by the reader, or the writer's
      // limit would be too high.
      EventLog log;
      XmlReader reader(log);
      EXPECT_TRUE(reader.Parse(sink.text)) << reader.Error()->message;
    } else {
      EXPECT_NE(writer.Error().find("longer than a reader accepts"), std::string::npos);
    }
  }
}

TEST(XmlWriter, AFailingSinkFailsTheDocument) {
  // The budgets make the output fail at the very start, within the first bytes and after many
  // elements. The full document has 10000 elements of 27 bytes, about 270,000 bytes, so even the
  // largest budget runs out.
  for (const size_t budget : {size_t(0), size_t(10), size_t(5000), size_t(100000)}) {
    StringSink target;
    test::FailingSink sink(target, budget);
    bool written;
    {
      XmlWriter writer(sink);
      // It is left open which call notices the failure first. The chain only has to be false by
      // the end, with the same error text for each budget.
      written = writer.StartDocument() && writer.StartElement("Quelvar");
      for (int i = 0; written && i < 10000; ++i)
        written =
            writer.StartElement("u", {{"k", "m_nValue"}, {"v", "12345"}}) && writer.EndElement();
      written = written && writer.EndElement() && writer.EndDocument();
      EXPECT_FALSE(written) << budget;
      EXPECT_EQ(writer.Error(), "XML writer: the output could not be written") << budget;
    }
    // Checked after the writer has been destroyed, so anything it might still write while going
    // away would count too.
    EXPECT_LE(target.text.size(), budget);
  }
}

TEST(XmlWriter, DocumentsOverOneMebibyteReadBackInPieces) {
  StringSink sink;
  XmlWriter writer(sink);
  ASSERT_TRUE(writer.StartDocument() && writer.StartElement("Quelvar"));
  // The name needs escaping in several ways, which brings each element to 58 bytes. 30000 of them
  // make about 1.7 million bytes, well over one mebibyte.
  const std::string name = "folder\tname\n\xF0\x9F\x98\x80 &<>";
  const int count = 30000;
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(writer.StartElement("s", {{"k", "m_sName"}, {"v", name}}) && writer.EndElement());
  ASSERT_TRUE(writer.EndElement() && writer.EndDocument());
  ASSERT_GT(sink.text.size(), size_t(1) << 20);

  struct Check : XmlContentHandler {
    explicit Check(const std::string& value) : expected(value) {}
    bool StartElement(std::string_view element, const XmlAttributes& attributes) override {
      // Compares the optional itself, so a missing attribute counts as no match. A match adds one.
      if (element == "s") matches += attributes.Find("v") == expected;
      return true;
    }
    bool EndElement(std::string_view) override { return true; }
    bool Characters(std::string_view) override { return true; }
    // Refers to the caller's string without copying it, so that string must live as long as the
    // handler.
    const std::string& expected;
    int matches = 0;
  } check(name);
  XmlReader reader(check);
  // Pieces of 4096 bytes do not line up with the elements, so tags and references are cut at
  // changing places.
  ASSERT_TRUE(test::ParseInPieces(reader, sink.text, 4096));
  EXPECT_EQ(check.matches, count);
}

}  // namespace
}  // namespace qv
