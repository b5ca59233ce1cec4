/*
 * Runs the XLIFF reader on documents given as text and on files, and compares what it collected as
 * compact strings. Read parses the text, calls ReadXliffItems and renders the items through
 * Describe, so a table row can state its expected outcome as a flag and plain strings. The unit
 * table varies the body inside a generated document, while the document table spells out whole
 * documents to vary what surrounds the units. The last two tests call ReadXliffFile, which adds
 * failures of opening, size and parsing.
 */
#include <gtest/gtest.h>

#include "platform/XmlDom.h"
#include "settings/localisation/XliffReader.h"
#include "tests/support/LocTestSupport.h"

namespace qv {
namespace {

// "key=parts;" per item in key order: [text], {parameter}, <global name>.
std::string Describe(const CLocItems& items) {
  // Parts are never merged here, so the string shows how the reader split a text and not just what
  // it says: text, CDATA and text give [a][<b>][c] and not [a<b>c].
  std::string out;
  for (const auto& [key, item] : items) {
    // The key is printed from the map and not from the id attribute, so an id that its key cannot
    // hold unchanged appears altered, as msg_12345678901{ does in the table below.
    out += key.ToString() + "=";
    for (const CLocItemPart& part : item.parts) {
      switch (part.kind) {
        case CLocItemPart::Kind::Text:
          out += "[" + part.text + "]";
          break;
        case CLocItemPart::Kind::Parameter:
          out += "{" + std::to_string(part.number) + "}";
          break;
        case CLocItemPart::Kind::GlobalReference:
          out += "<" + part.text + ">";
          break;
      }
    }
    // Closing each item, even one without parts, keeps an empty item ("k=;") distinct from no item
    // at all (an empty string).
    out += ";";
  }
  return out;
}

struct ReadOutcome {
  bool read = false;
  std::string errorText;
  std::string items;
};

ReadOutcome Read(const std::string& document) {
  XmlParseError parseError;
  const std::optional<XmlNode> root = ParseXmlDocument(document, parseError);
  // EXPECT is used because ASSERT cannot return from a function with a result. A parse failure is
  // reported here, and the outcome then keeps read false and no items.
  EXPECT_TRUE(root) << parseError.message;
  ReadOutcome outcome;
  CLocItems items;
  if (root) outcome.read = ReadXliffItems(*root, items, outcome.errorText);
  // Items are described after a failed read as well, which lets the tables state what had been
  // collected before the failure.
  outcome.items = Describe(items);
  return outcome;
}

struct UnitCase {
  const char* name;
  const char* targetLanguage;  // the source language is "en"
  const char* body;
  bool read;
  const char* errorText;
  // In the form Describe gives. It can be non-empty although read is false.
  const char* items;
};

// The last letter is the id of the failing unit, so a row that expects this text must name its bad
// unit k.
constexpr const char* kInvalidK = "Error of localization item initialization k";

// Placeholder numbers must run from 1 without gaps or repeats, but may stand in whatever order the
// translation needs: 2 then 1 is read, while 1 and 3, 2 alone, or 1 twice fail. A unit that yields
// no text is skipped and is no failure, so its id can be used again by a later unit. An empty
// target counts as present: the source does not replace it, even when the languages are equal.
const UnitCase kUnitCases[] = {
    {"target text", "de", R"(<trans-unit id="k"><source>S</source><target>T</target></trans-unit>)",
     true, "", "k=[T];"},
    {"parameters", "de",
     R"(<trans-unit id="k"><target>a <x id="1"/> b <x id="2"/></target></trans-unit>)", true, "",
     "k=[a ]{1}[ b ]{2};"},
    {"parameters reordered", "de",
     R"(<trans-unit id="k"><target><x id="2"/>-<x id="1"/></target></trans-unit>)", true, "",
     "k={2}[-]{1};"},
    {"nine parameters", "de",
     R"(<trans-unit id="k"><target><x id="9"/><x id="8"/><x id="7"/><x id="6"/><x id="5"/><x id="4"/><x id="3"/><x id="2"/><x id="1"/></target></trans-unit>)",
     true, "", "k={9}{8}{7}{6}{5}{4}{3}{2}{1};"},
    {"CDATA is a part of its own", "de",
     R"(<trans-unit id="k"><target>a<![CDATA[<b>]]>c</target></trans-unit>)", true, "",
     "k=[a][<b>][c];"},
    {"references resolved", "de",
     R"(<trans-unit id="k"><target>&amp;&#65;&lt;&#x263A;</target></trans-unit>)", true, "",
     "k=[&A<\u263A];"},
    {"global reference", "de",
     R"(<trans-unit id="k"><target>a<x ctype="x-global" id="g"/></target></trans-unit>)", true, "",
     "k=[a]<g>;"},
    {"blanks kept", "de", "<trans-unit id=\"k\"><target> \n </target></trans-unit>", true, "",
     "k=[ \n ];"},
    {"empty target skipped", "de", R"(<trans-unit id="k"><source>S</source><target/></trans-unit>)",
     true, "", ""},
    {"empty target skipped where source could serve", "en",
     R"(<trans-unit id="k"><source>S</source><target></target></trans-unit>)", true, "", ""},
    {"no target: skipped when the languages differ", "de",
     R"(<trans-unit id="k"><source>S</source></trans-unit>)", true, "", ""},
    {"no target: the source serves when they are equal", "en",
     R"(<trans-unit id="k"><source>S</source></trans-unit>)", true, "", "k=[S];"},
    {"neither target nor source", "en", R"(<trans-unit id="k"><note>n</note></trans-unit>)", true,
     "", ""},
    {"first target serves", "de",
     R"(<trans-unit id="k"><target>1</target><target>2</target></trans-unit>)", true, "", "k=[1];"},
    {"units inside a group are not read", "de",
     R"(<group><trans-unit id="k"><target>T</target></trans-unit></group>)", true, "", ""},
    {"other elements, text and comments of the body are passed over", "de",
     R"(text<!-- c --><note>n</note><trans-unit id="k"><target>T</target></trans-unit>)", true, "",
     "k=[T];"},
    {"tag names are exact", "de", R"(<Trans-unit id="k"><target>T</target></Trans-unit>)", true, "",
     ""},
    {"parameters 1 and 3", "de",
     R"(<trans-unit id="k"><target><x id="1"/><x id="3"/></target></trans-unit>)", false, kInvalidK,
     ""},
    {"parameter 2 alone", "de", R"(<trans-unit id="k"><target><x id="2"/></target></trans-unit>)",
     false, kInvalidK, ""},
    {"parameter used twice", "de",
     R"(<trans-unit id="k"><target><x id="1"/><x id="1"/></target></trans-unit>)", false, kInvalidK,
     ""},
    {"parameter 0", "de", R"(<trans-unit id="k"><target><x id="0"/></target></trans-unit>)", false,
     kInvalidK, ""},
    {"parameter 10", "de", R"(<trans-unit id="k"><target><x id="10"/></target></trans-unit>)",
     false, kInvalidK, ""},
    {"placeholder without id", "de", R"(<trans-unit id="k"><target><x/></target></trans-unit>)",
     false, kInvalidK, ""},
    {"global reference without id", "de",
     R"(<trans-unit id="k"><target><x ctype="x-global"/></target></trans-unit>)", false, kInvalidK,
     ""},
    {"other ctype", "de",
     R"(<trans-unit id="k"><target><x ctype="x-other" id="1"/></target></trans-unit>)", false,
     kInvalidK, ""},
    {"other element in a text", "de",
     R"(<trans-unit id="k"><target><g id="1">a</g></target></trans-unit>)", false, kInvalidK, ""},
    {"comment in a text", "de", R"(<trans-unit id="k"><target>a<!-- c --></target></trans-unit>)",
     false, kInvalidK, ""},
    {"processing instruction in a text", "de",
     R"(<trans-unit id="k"><target><?pi data?></target></trans-unit>)", false, kInvalidK, ""},
    {"unit without id", "de", R"(<trans-unit><target>T</target></trans-unit>)", false,
     "trans-unit definition is not correct", ""},
    {"unit with an empty id", "de", R"(<trans-unit id=""><target>T</target></trans-unit>)", false,
     "Happen that trans-unit id is empty", ""},
    {"duplicate id", "de",
     R"(<trans-unit id="k"><target>1</target></trans-unit><trans-unit id="k"><target>2</target></trans-unit>)",
     false, "Duplicate definition for localization item k", "k=[1];"},
    {"ids that make one key", "de",
     R"(<trans-unit id="msg_123456789012ab"><target>1</target></trans-unit>)"
     R"(<trans-unit id="msg_123456789012ba"><target>2</target></trans-unit>)",
     false, "Duplicate definition for localization item msg_123456789012ba",
     "msg_12345678901{=[1];"},
    {"a skipped unit leaves its id free", "de",
     R"(<trans-unit id="k"><source>S</source></trans-unit><trans-unit id="k"><target>2</target></trans-unit>)",
     true, "", "k=[2];"},
    {"items before a failure stay", "de",
     R"(<trans-unit id="a"><target>A</target></trans-unit><trans-unit id="k"><target><x/></target></trans-unit><trans-unit id="z"><target>Z</target></trans-unit>)",
     false, kInvalidK, "a=[A];"},
};

TEST(XliffReaderTest, ReadsUnitsAsTheirRulesSay) {
  for (const UnitCase& c : kUnitCases) {
    SCOPED_TRACE(c.name);
    // The source language stays "en", so a row with target "en" is one where the source text may
    // serve for a missing target.
    const ReadOutcome outcome = Read(test::XliffDocument("en", c.targetLanguage, c.body));
    EXPECT_EQ(outcome.read, c.read);
    // Compared on success too, where it must be empty. For two long ids that differ only in the
    // order of their last two letters, both make the same key, and the text names the second id as
    // written, not the shared key.
    EXPECT_EQ(outcome.errorText, c.errorText);
    // A failure ends the read but keeps earlier items: with units a, k and z and a bad k, only
    // a=[A]; remains and z is not reached. A duplicate likewise leaves the first unit's text in
    // place.
    EXPECT_EQ(outcome.items, c.items);
  }
}

// There is no error text among the fields because the test expects it to be empty for every row.
struct DocumentCase {
  const char* name;
  const char* document;
  bool read;
  const char* items;
};

// The name of the root element does not matter, but a file element with both languages and a body
// must be found under it. In the last row "en" and "EN" count as different languages, so the
// source does not serve. The unit is skipped and the read still succeeds with no items.
const DocumentCase kDocumentCases[] = {
    {"no file element",
     R"(<xliff><body><trans-unit id="k"><target>T</target></trans-unit></body></xliff>)", false,
     ""},
    {"no source language", R"(<xliff><file target-language="de"><body/></file></xliff>)", false,
     ""},
    {"no target language", R"(<xliff><file source-language="en"><body/></file></xliff>)", false,
     ""},
    {"no body",
     R"(<xliff><file source-language="en" target-language="de"><header/></file></xliff>)", false,
     ""},
    {"any document element; only the first file",
     R"(<doc><file source-language="en" target-language="de"><body><trans-unit id="a"><target>A</target></trans-unit></body></file>)"
     R"(<file source-language="en" target-language="de"><body><trans-unit id="b"><target>B</target></trans-unit></body></file></doc>)",
     true, "a=[A];"},
    {"languages compared exactly",
     R"(<x><file source-language="en" target-language="EN"><body><trans-unit id="a"><source>A</source></trans-unit></body></file></x>)",
     true, ""},
};

TEST(XliffReaderTest, DocumentsWithoutFileLanguagesOrBodyFailWithoutText) {
  for (const DocumentCase& c : kDocumentCases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome outcome = Read(c.document);
    EXPECT_EQ(outcome.read, c.read);
    // The flag alone reports such a document, unlike a bad unit, which also gives a text.
    EXPECT_EQ(outcome.errorText, "");
    EXPECT_EQ(outcome.items, c.items);
  }
}

TEST(XliffReaderTest, ReadsFilesOfTranslateToolkit) {
  CLocItems items;
  std::string errorText;
  ASSERT_TRUE(ReadXliffFile(test::XliffFixture("de.xlf"), items, errorText));
  // In msg_copied the translation puts parameter 2 before parameter 1, and the parts keep that
  // order.
  EXPECT_EQ(
      Describe(items),
      "msg_copied={2}[: ]{1}[ kopiert];msg_hello=[Hallo & willkommen];msg_one=[Eins ]{1}[ und ]{2};"
      "msg_only_de=[Nur Deutsch];");

  // po2xliff writes no target language: such a file does not serve.
  items.clear();
  EXPECT_FALSE(ReadXliffFile(test::XliffFixture("po2xliff-de.xlf"), items, errorText));
  EXPECT_EQ(errorText, "");
}

TEST(XliffReaderTest, FilesThatAreNoDocumentsOrTooLargeFailWithTheReason) {
  test::ScratchApplicationFolder folder;
  const std::string broken = (folder.Root() / "broken.xlf").string();
  const std::string doctype = (folder.Root() / "doctype.xlf").string();
  const std::string large = (folder.Root() / "large.xlf").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(broken) << "<xliff><file";
  // The target consists only of an entity declared in the DOCTYPE. The file must fail on the
  // declaration itself, before the entity could matter.
  std::ofstream(doctype)
      << "<!DOCTYPE x [<!ENTITY e \"E\">]><x><file source-language=\"en\" target-language=\"de\">"
         "<body><trans-unit id=\"k\"><target>&e;</target></trans-unit></body></file></x>";
  std::string padded =
      test::XliffDocument("en", "de", "<trans-unit id=\"k\"><target>T</target></trans-unit>");
  // Blanks after the root element are allowed in XML, so size is the only thing wrong with this
  // file. It exceeds the limit by the length of the document before the padding.
  padded.append(kLanguageFileMaxSize, ' ');
  std::ofstream(large) << padded;

  const std::pair<std::string, std::string> cases[] = {
      {broken, "Couldn't find end of Start Tag file, line 1"},
      {doctype, "a DOCTYPE is not allowed, line 1"},
      {large, "the file is larger than 16777216 bytes"},
      {(folder.Root() / "missing.xlf").string(),
       "the file cannot be opened: No such file or directory"}};
  for (const auto& [path, why] : cases) {
    SCOPED_TRACE(path);
    // Fresh for each path, so the empty check below cannot be affected by the case before it.
    CLocItems items;
    std::string errorText;
    EXPECT_FALSE(ReadXliffFile(path, items, errorText));
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(errorText, why);
  }
}

}  // namespace
}  // namespace qv
