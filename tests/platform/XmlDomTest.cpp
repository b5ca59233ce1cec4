/*
 * Parses documents from memory and from files into a tree of nodes and checks its shape, its
 * lookups and its errors. A successful parse gives the document element, and a failed one gives an
 * empty result with a message and mostly a line in the error object. Child nodes keep document
 * order, and text, CDATA, comments and instructions are nodes beside the elements. Several tests
 * use large input so that character data or the file itself arrives in pieces, which must not show
 * in the tree.
 */
#include <gtest/gtest.h>

#include "platform/XmlDom.h"
#include "tests/platform/XmlTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using Kind = XmlNode::Kind;

// The target element mixes the node kinds on purpose: text with references, empty elements, CDATA,
// a comment and an instruction.
const char kLanguageFile[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<xliff version=\"1.2\">\n"
    " <file source-language=\"en\" target-language=\"\" original=\"x\">\n"
    "  <body>\n"
    "   <trans-unit id=\"msg_summary\"><target>  Copied <x id=\"1\"/> of &amp; &#x1F600;"
    "<![CDATA[<raw>]]><x id=\"g\" ctype=\"x-global\"/><!--c--><?pi data?></target></trans-unit>\n"
    "  </body>\n"
    " </file>\n"
    "</xliff>\n";

TEST(XmlDom, KeepsElementsAttributesTextAndWhiteSpaceInOrder) {
  XmlParseError error;
  const auto root = ParseXmlDocument(kLanguageFile, error);
  ASSERT_TRUE(root) << error.message;
  EXPECT_EQ(root->name, "xliff");
  const XmlNode* file = root->FirstChildElement("file");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->attributes.size(), 3u);
  EXPECT_EQ(file->attributes[1].name, "target-language");
  // An attribute that is present but empty must differ from an absent one, so presence is checked
  // before the value.
  ASSERT_TRUE(file->Attribute("target-language"));
  EXPECT_EQ(*file->Attribute("target-language"), "");
  // Names are compared with regard to case, for attributes and elements alike.
  EXPECT_FALSE(file->Attribute("Target-Language"));
  EXPECT_FALSE(root->FirstChildElement("File"));

  const XmlNode* target =
      file->FirstChildElement("body")->FirstChildElement("trans-unit")->FirstChildElement("target");
  ASSERT_TRUE(target);
  // Only elements and instructions carry a name, and an element's own value stays empty. The
  // references for "&" and the emoji do not split the text around them, while CDATA is kept apart
  // from it.
  struct Expected {
    Kind kind;
    const char* name;
    const char* value;
  } expected[] = {
      {Kind::Text, "", "  Copied "},
      {Kind::Element, "x", ""},
      {Kind::Text, "", " of & \xF0\x9F\x98\x80"},
      {Kind::CData, "", "<raw>"},
      {Kind::Element, "x", ""},
      {Kind::Comment, "", "c"},
      {Kind::ProcessingInstruction, "pi", "data"},
  };
  // The counts must agree before the loop uses the index on both lists.
  ASSERT_EQ(target->children.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(target->children[i].kind, expected[i].kind) << i;
    EXPECT_EQ(target->children[i].name, expected[i].name) << i;
    EXPECT_EQ(target->children[i].value, expected[i].value) << i;
  }
  EXPECT_EQ(*target->children[4].Attribute("ctype"), "x-global");
  // Text joins the text and CDATA nodes and leaves out the comment and the instruction. The two
  // blanks after "Copied" come from the text before and after the first empty element.
  EXPECT_EQ(target->Text(), "  Copied  of & \xF0\x9F\x98\x80<raw>");
}

// The parser hands long text, CDATA and text around references over in
// pieces; each run of one kind is still one node, and nothing outside the
// document element is part of the tree.
TEST(XmlDom, JoinsCharacterDataReadInPiecesAndKeepsOnlyTheDocumentElement) {
  test::ScratchFolder folder;
  const std::string path = folder / "long.xml";
  const std::string text(200000, 't');
  const std::string raw(200000, 'c');
  test::WriteFile(path, "<!--before--><?pi before?>\n<a>" + text + "&amp;&#65;" + text +
                            "<![CDATA[" + raw + "]]><![CDATA[" + raw + "]]></a>\n<!--after-->");
  XmlParseError error;
  const auto root = LoadXmlDocument(path, error);
  ASSERT_TRUE(root) << error.message;
  EXPECT_EQ(root->name, "a");
  // Two nodes remain: one text of 400,002 characters, with "&A" in the middle, and one CDATA node
  // made of two neighbouring sections.
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].kind, Kind::Text);
  EXPECT_EQ(root->children[0].value, text + "&A" + text);
  EXPECT_EQ(root->children[1].kind, Kind::CData);
  EXPECT_EQ(root->children[1].value, raw + raw);
}

TEST(XmlDom, FindsPrefixedElementsByTheirQualifiedNames) {
  const char reply[] =
      "<D:multistatus xmlns:D=\"DAV:\" D:x=\"1\"><D:response><D:href>/a%20b/</D:href>"
      "<D:propstat><D:prop><D:getcontentlength>12</D:getcontentlength></D:prop></D:propstat>"
      "</D:response><D:response><D:href>/c</D:href></D:response></D:multistatus>";
  XmlParseError error;
  const auto root = ParseXmlDocument(reply, error);
  ASSERT_TRUE(root) << error.message;
  EXPECT_EQ(root->name, "D:multistatus");
  ASSERT_EQ(root->attributes.size(), 1u);  // the namespace declaration is no attribute
  EXPECT_EQ(root->attributes[0].name, "D:x");
  const auto responses = root->ElementsByTagName("D:response");
  ASSERT_EQ(responses.size(), 2u);
  // The second response has only an href, so its text also shows that the results come in document
  // order.
  EXPECT_EQ(responses[1]->FirstChildElement("D:href")->Text(), "/c");
  EXPECT_EQ(root->ElementsByTagName("D:getcontentlength").at(0)->Text(), "12");
  // The prefix is part of the name, so the local name alone finds nothing.
  EXPECT_TRUE(root->ElementsByTagName("response").empty());
  // The search includes the node it starts from.
  EXPECT_EQ(root->ElementsByTagName("D:multistatus").size(), 1u);
}

TEST(XmlDom, RefusesDoctypesAndMalformedDocuments) {
  test::ScratchFolder folder;
  // A file that the entities below point to. If a parser resolved them, it would have to open this
  // file.
  const std::string secret = folder / "secret";
  test::WriteFile(secret, "SECRET-CONTENT");
  struct Case {
    std::string document;
    std::string message;  // empty: any parser message
    int line;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY x SYSTEM \"file://" + secret +
           "\">]><a>&x;</a>",
       "a DOCTYPE is not allowed", 2},
      {"<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a/>", "a DOCTYPE is not allowed", 1},
      {"<a>\n<b>\n</c></a>", "", 3},
      {"<a>\n&unknown;</a>", "", 2},
      {"", "", 1},
  };
  for (const Case& c : cases) {
    // The watch starts after the file has been written, so that write is not seen. A new one for
    // each case keeps the cases apart.
    test::FileAccessWatch watch(secret);
    XmlParseError error;
    EXPECT_FALSE(ParseXmlDocument(c.document, error)) << c.document;
    if (!c.message.empty()) {
      EXPECT_EQ(error.message, c.message);
    }
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.line, c.line) << c.document << ": " << error.message;
    EXPECT_FALSE(watch.Touched());
  }
}

TEST(XmlDom, RefusesMalformedUtf8InCdataSectionsReadInPieces) {
  test::ScratchFolder folder;
  const std::string path = folder / "broken.xlf";
  std::string document = "<file>\n";
  while (document.size() < 100000) document += "<t>text</t>\n";
  // The bytes C0 A0 are an overlong form of a blank and not valid UTF-8. They come after more than
  // 100,000 bytes of good input, so the error has to be found late in the file.
  test::WriteFile(path, document + "<t><![CDATA[x\xC0\xA0y]]></t></file>");
  XmlParseError error;
  EXPECT_FALSE(LoadXmlDocument(path, error));
  EXPECT_FALSE(error.message.empty());
  // The exact line is left open, but it cannot be the first one.
  EXPECT_GT(error.line, 1);
}

TEST(XmlDom, LoadsFiles) {
  test::ScratchFolder folder;
  const std::string path = folder / "en.xlf";
  std::string big = "<file>";
  while (big.size() < 300000) big += "<trans-unit id=\"a\"><target>text</target></trans-unit>\n";
  test::WriteFile(path, big + "</file>");
  XmlParseError error;
  const auto root = LoadXmlDocument(path, error);
  ASSERT_TRUE(root) << error.message;
  // A line feed follows each unit and becomes a text node, so the units are exactly half of the
  // children.
  EXPECT_EQ(root->ElementsByTagName("trans-unit").size(), root->children.size() / 2);

  // The error object is used again here, and the message must name the file that could not be
  // loaded.
  EXPECT_FALSE(LoadXmlDocument(folder / "missing.xlf", error));
  EXPECT_NE(error.message.find("missing.xlf"), std::string::npos);
}

}  // namespace
}  // namespace qv
