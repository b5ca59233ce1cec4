/*
 * Pins down the XML text of settings documents and what the reader makes of it. One group of tests
 * builds trees, compares or searches the text from WrittenText, then reads it back and examines
 * the copy. Another feeds hand-written documents to ReadText, most of them wrapped by Document, to
 * reach the refusals, the lenient cases and the classes each document source may create. Tests
 * with many cases open a ScopedErrorContext for each one, so that every case is judged by its own
 * errors.
 */
#include <gtest/gtest.h>

#include "XMLTestSupport.h"
#include "framework/containers/CollectionObject.h"
#include "framework/containers/UnivMap.h"
#include "framework/values/DaString.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/SettingsFormat.h"
#include "tests/support/ScratchKeyFile.h"

namespace {

CTTPtr<CXmlSample> NewSample(int64_t count) {
  CTTPtr<CXmlSample> sample = MakeNewObject<CXmlSample>();
  sample->LSet(m_nCount, count);
  return sample;
}

// Releases a tree whose references go round in a circle.
void BreakCycle(CFunc* list) { dynamic_cast<CUnivList*>(list)->RemoveAll(); }

}  // namespace

// The scratch key file serves the tests that write protected members; errors_ gathers what goes
// wrong outside the inner contexts.
class XMLFormatTest : public qv::test::ScratchKeyFile {
 protected:
  ScopedErrorContext errors_;
};

TEST_F(XMLFormatTest, WritesTheVocabularyInDocumentOrder) {
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  CTTPtr<CXmlSample> sample = NewSample(-7);
  sample->LSet(m_Kind, CID("K_Mine"));
  list->AddTail(DaValue(CSPtr(NewDaUTF8String("t\xC3\xA9xt & <more>"))));
  // The list holds the map that will hold the list, so the writer meets the map a second time
  // while still writing it.
  list->AddTail(DaValue(CSPtr(map)));
  map->LSet(CID("entry_one"), 42);
  map->LSet(CID("entry_two"), DaValue(CSPtr(list)));
  map->LSet(CID("entry_xyz"), DaValue(CSPtr(sample)));

  // Objects are numbered as they are first met: map 1, list 2, string 3, sample 4. The second
  // meeting with the map is just its number, with no class or content. Zero in m_nSmall and the
  // empty m_sName are still written, while the unset password and child leave no element.
  EXPECT_EQ(
      WrittenText(DaValue(CSPtr(map))),
      Document("<f a=\"1\" c=\"C_CUnivMap\"><u k=\"entry_one\" v=\"42\"/>"
               "<f k=\"entry_two\" a=\"2\" c=\"C_CUnivList\">"
               "<f a=\"3\" c=\"C_CDaUTF8String\">t\xC3\xA9xt &amp; &lt;more&gt;</f><f a=\"1\"/></f>"
               "<f k=\"entry_xyz\" a=\"4\" c=\"C_CXmlSample\"><m k=\"m_nCount\" v=\"-7\"/>"
               "<m k=\"m_nSmall\" v=\"0\"/><m k=\"m_Kind\" v=\"K_Mine\"/><m k=\"m_sName\" "
               "v=\"\"/></f></f>"));
  EXPECT_FALSE(errors_.HasError());
  // Map and list hold each other, so their counts would never reach zero. Emptying the list, after
  // the text has been written, lets both go.
  BreakCycle(list.Peek());
}

TEST_F(XMLFormatTest, ATreeReadsBackWithEveryKindOfMember) {
  // Too large for 32 bits, so a cut anywhere on the way would show.
  CTTPtr<CXmlSample> sample = NewSample(-9000000000);
  // Comes back as -1 below: the same 32 bits taken as a signed number.
  sample->LSet(m_nSmall, 0xFFFFFFFF);
  // At 22 characters this name is longer than a key can spell out, so the shortened form has to
  // lead back to the same key.
  sample->LSet(m_Kind, CID("AVeryLongKeyNameIndeed"));
  // Parsers normalise raw tabs, newlines and returns in attribute values to spaces, and a raw
  // double quote would end the value. Getting all of them back shows they were escaped.
  sample->LSet(m_sName, DaValue(NewStringWith("tab\there\nnew line\rreturn \"quoted\" 'single'")));
  sample->LSet(m_sPassword, DaValue(NewStringWith("s3cret-pass")));
  sample->ReadSmartMemberFromString(m_Bytes, "AbCd./12");
  CSPtr secretBytes = NewByteBufferObject();
  // The length 10 leaves out the closing zero of the literal, so the buffer holds just the visible
  // characters.
  SetByteBufferBytes(secretBytes.Get(), reinterpret_cast<const uint8_t*>("Secret.Key"), 10);
  sample->LSet(m_KeyBytes, DaValue(secretBytes));
  sample->LSet(m_Value, CID("V_Marker"));
  sample->LSet(m_spChild, DaValue(CSPtr(NewSample(5))));
  // One object, one number and one key, so that each kind of list entry passes through a member
  // that names no class.
  CTTPtr<CUnivList> list = MakeNewObject<CUnivList>();
  list->AddTail(DaValue(CSPtr(NewDaStringFromText("plain string"))));
  list->AddTail(-1);
  list->AddTail(CID("I_Item"));
  sample->LSet(m_pAny, DaValue(CSPtr(list)));
  // Set to something other than its default so that two things can be seen: the text does not
  // mention it, and the copy holds 0.
  sample->LSet(m_nTransient, 99);

  const std::string text = WrittenText(DaValue(CSPtr(sample)));
  // Neither secret may appear in the text. Both members must be there all the same, with a value
  // that starts with the {p1} mark, and the copy must give the original bytes back.
  EXPECT_EQ(text.find("s3cret-pass"), std::string::npos);
  EXPECT_EQ(text.find("Secret.Key"), std::string::npos);
  EXPECT_NE(text.find("<m k=\"m_KeyBytes\" v=\"{p1}"), std::string::npos);
  EXPECT_NE(text.find("<m k=\"m_sPassword\" v=\"{p1}"), std::string::npos);
  EXPECT_NE(text.find("<m k=\"m_Kind\" v=\"AVeryLongKeyNamr\"/>"),
            std::string::npos);  // 15 characters, checksum
  EXPECT_EQ(text.find("m_nTransient"), std::string::npos);

  DaValue read;
  ASSERT_TRUE(ReadText(text, read));
  auto* copy = dynamic_cast<CXmlSample*>(read.GetPtr());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_nCount, -9000000000);
  EXPECT_EQ(copy->m_nSmall, -1);
  // The full name is compared with a key read from the 16-character form, so both must come to the
  // same identifier.
  EXPECT_EQ(copy->m_Kind, CID("AVeryLongKeyNameIndeed"));
  EXPECT_EQ(TextOfString(copy->GetMember(m_sName)),
            "tab\there\nnew line\rreturn \"quoted\" 'single'");
  EXPECT_EQ(TextOfString(copy->GetMember(m_sPassword)), "s3cret-pass");
  std::string bytes;
  copy->MemberToText(m_Bytes, bytes);
  EXPECT_EQ(bytes, "AbCd./12");
  std::vector<uint8_t> keyBytes;
  GetByteBufferBytes(copy->m_KeyBytes.Get(), keyBytes);
  EXPECT_EQ(std::string(keyBytes.begin(), keyBytes.end()), "Secret.Key");
  EXPECT_TRUE(copy->m_Value.IsKeyEqual(CID("V_Marker")));
  ASSERT_NE(copy->m_spChild.Peek(), nullptr);
  EXPECT_EQ(copy->m_spChild.Peek()->m_nCount, 5);
  EXPECT_EQ(copy->m_nTransient, 0);
  auto* items = dynamic_cast<CUnivList*>(copy->m_pAny.Get());
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->GetCount(), 3);
  auto* string = dynamic_cast<CDaString*>(items->GetAt(items->FindIndex(0)).GetPtr());
  ASSERT_NE(string, nullptr);
  // The entry must be a CDaString again and not just any object with the same text, hence the cast
  // before the comparison.
  EXPECT_EQ(string->Text(), "plain string");
  EXPECT_EQ(items->GetAt(items->FindIndex(1)).GetInt(), -1);
  EXPECT_TRUE(items->GetAt(items->FindIndex(2)).IsKeyEqual(CID("I_Item")));
  EXPECT_FALSE(errors_.HasError());
}

// Identity has to survive, not only content: two map entries must lead to one object again, and a
// list that holds itself must do so after reading.
TEST_F(XMLFormatTest, SharedObjectsAndCyclesComeBackAsOneObject) {
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  CTTPtr<CUnivList> shared = MakeNewObject<CUnivList>();
  shared->AddTail(7);
  map->LSet(CID("first_key"), DaValue(CSPtr(shared)));
  map->LSet(CID("second_key"), DaValue(CSPtr(shared)));
  CTTPtr<CUnivList> circle = MakeNewObject<CUnivList>();
  circle->AddTail(DaValue(CSPtr(circle)));
  map->LSet(CID("third_key"), DaValue(CSPtr(circle)));

  const std::string text = WrittenText(DaValue(CSPtr(map)));
  // The circle has number 2 and the shared list 3, although the shared list was added first:
  // entries of a map are not written in the order they were added. The bare reference under
  // second_key shows that first_key had already been written.
  EXPECT_NE(text.find("<f k=\"second_key\" a=\"3\"/>"), std::string::npos);
  EXPECT_NE(text.find("<f k=\"third_key\" a=\"2\" c=\"C_CUnivList\"><f a=\"2\"/></f>"),
            std::string::npos);
  // The circle would keep itself alive for good. It may be emptied only now, since the text
  // checked above needs its inner reference.
  BreakCycle(circle.Peek());

  DaValue read;
  ASSERT_TRUE(ReadText(text, read));
  auto* copy = dynamic_cast<CUnivMap*>(read.GetPtr());
  ASSERT_NE(copy, nullptr);
  const DaValue* first = copy->Lookup(CID("first_key"));
  const DaValue* second = copy->Lookup(CID("second_key"));
  const DaValue* third = copy->Lookup(CID("third_key"));
  ASSERT_TRUE(first && second && third);
  // Comparing addresses tells one shared object from two equal copies.
  EXPECT_EQ(first->GetPtr(), second->GetPtr());
  auto* readCircle = dynamic_cast<CUnivList*>(third->GetPtr());
  ASSERT_NE(readCircle, nullptr);
  EXPECT_EQ(readCircle->GetHead().GetPtr(), readCircle);
  BreakCycle(readCircle);
}

TEST_F(XMLFormatTest, KeysOfEveryFormReadBack) {
  // The bytes of this key are not printable text, so it is written as 32 hexadecimal digits: the
  // first word, then the second, each with its highest digits first.
  const CID unprintable = CID::FromWords(0x0102030405060708ull, 0xF0E0D0C0B0A09080ull);
  CTTPtr<CUnivMap> map = MakeNewObject<CUnivMap>();
  map->LSet(unprintable, NullCID);
  // A number as key goes into the attribute x, a named key into k. The null key as a value is
  // written as [CID].
  map->LSet(-12, NullCID);
  map->LSet(CID("m_Short"), unprintable);
  const std::string text = WrittenText(DaValue(CSPtr(map)));
  EXPECT_NE(text.find("<i x=\"-12\" v=\"[CID]\"/>"), std::string::npos);
  EXPECT_NE(text.find("k=\"0102030405060708F0E0D0C0B0A09080\""), std::string::npos);

  DaValue read;
  ASSERT_TRUE(ReadText(text, read));
  auto* copy = dynamic_cast<CUnivMap*>(read.GetPtr());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->Lookup(unprintable), nullptr);
  EXPECT_TRUE(copy->Lookup(unprintable)->IsKeyEqual(NullCID));
  ASSERT_NE(copy->Lookup(-12), nullptr);
  EXPECT_TRUE(copy->Lookup(-12)->IsKeyEqual(NullCID));
  ASSERT_NE(copy->Lookup(CID("m_Short")), nullptr);
  EXPECT_TRUE(copy->Lookup(CID("m_Short"))->IsKeyEqual(unprintable));

  // An empty value is read as the null key too, though the writer uses [CID] for it.
  ASSERT_TRUE(
      ReadText(Document("<f a=\"1\" c=\"C_CUnivMap\"><i k=\"empty_key\" v=\"\"/></f>"), read));
  EXPECT_TRUE(
      dynamic_cast<CUnivMap*>(read.GetPtr())->Lookup(CID("empty_key"))->IsKeyEqual(NullCID));
  // Identifiers whose first word would read as a pointer or number stay keys: the null key.
  const std::string forged = "00000000000000020000000000000001";
  // The digits split into the words 2 and 1. They are tried both as a member and as a list entry,
  // and no error may be recorded in either place.
  ASSERT_TRUE(ReadText(Document("<f a=\"1\" c=\"C_CXmlSample\"><m k=\"m_Kind\" v=\"" + forged +
                                "\"/><f k=\"m_pAny\" a=\"2\" "
                                "c=\"C_CUnivList\"><i v=\"" +
                                forged + "\"/></f></f>"),
                       read));
  auto* sample = dynamic_cast<CXmlSample*>(read.GetPtr());
  ASSERT_NE(sample, nullptr);
  EXPECT_TRUE(sample->GetMember(m_Kind).IsKeyEqual(NullCID));
  EXPECT_TRUE(dynamic_cast<CUnivList*>(sample->m_pAny.Get())->GetHead().IsKeyEqual(NullCID));
  EXPECT_FALSE(errors_.HasError());
}

// A list that has members of its own writes its entries first, then the members in a map under a
// fixed 32-digit key. That map has no number. On reading it must go back into the members: the
// copy has m_nTag 31 and one entry, not two.
TEST_F(XMLFormatTest, ContainerMembersTravelUnderTheirFixedKey) {
  CTTPtr<CXmlTaggedList> list = MakeNewObject<CXmlTaggedList>();
  list->LSet(m_nTag, 31);
  list->AddTail(1);
  const std::string text = WrittenText(DaValue(CSPtr(list)));
  EXPECT_EQ(text, Document("<f a=\"1\" c=\"C_CXmlTaggedList\"><u v=\"1\"/>"
                           "<f k=\"6C712EECF4F442FEBCFBD2F90BC49792\" c=\"C_CUnivMap\"><u "
                           "k=\"m_nTag\" v=\"31\"/></f></f>"));
  DaValue read;
  ASSERT_TRUE(ReadText(text, read));
  auto* copy = dynamic_cast<CXmlTaggedList*>(read.GetPtr());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_nTag, 31);
  EXPECT_EQ(copy->GetCount(), 1);
}

// The root may be spelled Quelvar or QUELVAR, and the version needs a 5, a dot and a minor number.
// So 5.0 and 5.9 are read, while 6.0, a lone 5, .5 and x5.5 are a wrong format.
TEST_F(XMLFormatTest, VersionsAndRootNames) {
  struct Case {
    const char* root;
    bool read;
    // Not simply the opposite of read: a root without a version is refused with an error, but not
    // with this code.
    bool wrongFormat;
  };
  const Case cases[] = {
      {"<Quelvar ver=\"5.5\">", true, false},  {"<Quelvar ver=\"5.9\">", true, false},
      {"<QUELVAR ver=\"5.0\">", true, false},  {"<Quelvar ver=\"6.0\">", false, true},
      {"<Quelvar ver=\"5\">", false, true},    {"<Quelvar ver=\".5\">", false, true},
      {"<Quelvar ver=\"x5.5\">", false, true}, {"<Quelvar>", false, false},
      {"<Other ver=\"5.5\">", false, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.root);
    ScopedErrorContext errors;
    // The closing tag must match, or the parser would fail before the version matters. The search
    // counts the opening bracket: in "<Quelvar ver" the space is at 8, and 8 - 1 = 7 is the length
    // of the name.
    std::string name(test.root + 1, std::string_view(test.root).find_first_of(" >") - 1);
    DaValue read;
    EXPECT_EQ(
        ReadText(std::string(test.root) + "<f a=\"1\" c=\"C_CUnivList\"/></" + name + ">", read),
        test.read);
    EXPECT_EQ(read.IsObject(), test.read);
    EXPECT_EQ(HasErrorCode(errors, E_WRONG_FILE_FORMAT), test.wrongFormat);
    EXPECT_EQ(errors.HasError(), !test.read);
  }
}

TEST_F(XMLFormatTest, DocumentsTheReaderRefuses) {
  // All of these are well-formed XML, so the refusal comes from the rules of the format: unknown
  // elements, missing keys or values, numbers with trailing letters, a key inside a list, a
  // reference to a number not read before, empty or unknown classes, a member outside an object,
  // and a child of the wrong class.
  const char* const cases[] = {
      "<q/>",
      "<ff a=\"1\" c=\"C_CUnivList\"/>",
      "<f a=\"1\" c=\"C_CUnivList\"><m v=\"x\"/></f>",
      "<f a=\"1\" c=\"C_CXmlSample\"><m k=\"m_nCount\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><u/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><u v=\"12x\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><i v=\"abc\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><u k=\"a\" v=\"1\"/></f>",
      "<f a=\"7\"/>",
      "<f a=\"1\" c=\"\"/>",
      "<f a=\"1\" c=\"C_CNoSuchClass\"/>",
      "<f a=\"one\" c=\"C_CUnivList\"/>",
      "<f a=\"1\" c=\"C_CUnivList\"><s v=\"x\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><t x=\"1\" v=\"1\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><d k=\"m_nCount\" v=\"12x\"/></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><d k=\"m_nCount\"/></f>",
      "<m k=\"m_nCount\" v=\"1\"/>",
      "<f a=\"1\" c=\"C_CXmlSample\"><f k=\"m_spChild\" a=\"2\" c=\"C_CUnivMap\"/></f>",
      // Content inside a reference would change the object read before.
      "<f a=\"1\" c=\"C_CUnivList\"><f a=\"2\" c=\"C_CXmlSample\"/>"
      "<f a=\"2\"><m k=\"m_nCount\" v=\"3\"/></f></f>",
      "<f a=\"1\" c=\"C_CUnivList\"><f a=\"2\" c=\"C_CUnivList\"/>"
      "<f a=\"2\" c=\"C_CUnivList\"><d v=\"1\"/></f></f>",
  };
  for (const char* inner : cases) {
    SCOPED_TRACE(inner);
    ScopedErrorContext errors;
    DaValue read;
    EXPECT_FALSE(ReadText(Document(inner), read));
    // Many cases fail after the outer list or sample was begun; the caller must still get nothing
    // rather than half a tree.
    EXPECT_FALSE(read.IsNotNull());
    EXPECT_TRUE(errors.HasError());
  }
  // The loop asks only for some error; for an empty class name the code matters as well.
  ScopedErrorContext errors;
  DaValue read;
  EXPECT_FALSE(ReadText(Document("<f a=\"1\" c=\"\"/>"), read));
  EXPECT_TRUE(HasErrorCode(errors, E_WRONG_FILE_FORMAT));
}

TEST_F(XMLFormatTest, LenientCornersOfTheFormat) {
  DaValue read;
  // Member keys shorter than five characters are skipped; longer extra
  // attributes of an object are members.
  ASSERT_TRUE(ReadText(
      Document("<f a=\"1\" c=\"C_CXmlSample\" m_nSmall=\"12\" xy=\"3\"><m k=\"m_n\" v=\"4\"/>"
               "<m k=\"m_nCount\" v=\"8\"/></f>"),
      read));
  auto* sample = dynamic_cast<CXmlSample*>(read.GetPtr());
  ASSERT_NE(sample, nullptr);
  // Of the extra attributes, m_nSmall is long enough to be a member, while xy is skipped. The
  // element with the key m_n is skipped the same way, without an error.
  EXPECT_EQ(sample->m_nSmall, 12);
  EXPECT_EQ(sample->m_nCount, 8);
  // Only a first "f" inside the root is the document's value.
  ASSERT_TRUE(ReadText(Document("<u v=\"1\"/><f a=\"1\" c=\"C_CUnivList\"/>"), read));
  // The value still held the sample from the step before, so this also shows that a successful
  // read of nothing clears it.
  EXPECT_FALSE(read.IsNotNull());
  ASSERT_TRUE(
      ReadText(Document("<f a=\"1\" c=\"C_CUnivList\"/><f a=\"2\" c=\"C_CUnivMap\"/>"), read));
  // The second object is ignored; its class differs from the first so that the check can tell
  // which one was taken.
  EXPECT_NE(dynamic_cast<CUnivList*>(read.GetPtr()), nullptr);
  // An object that is never written leaves the root empty.
  EXPECT_EQ(WrittenText(DaValue(CSPtr(MakeNewObject<CXmlHidden>()))),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Quelvar ver=\"5.5\" appver=\"20-0-3\"/>");
  EXPECT_FALSE(errors_.HasError());
}

// The same sample text is read from an own file and refused from outside, so the source decides
// and not the document. The refused texts are valid in form; only their class is not allowed.
TEST_F(XMLFormatTest, OutsideDocumentsCreateOnlySerializableClasses) {
  const std::string sample = Document("<f a=\"1\" c=\"C_CXmlSample\"/>");
  const std::string list =
      Document("<f a=\"1\" c=\"C_CUnivList\"><f a=\"2\" c=\"C_CDaString\">x</f></f>");
  const std::string reader = Document("<f a=\"1\" c=\"C_CXMLReader\"/>");
  DaValue read;
  EXPECT_TRUE(ReadText(sample, read, qv::DocumentSource::OwnFile));
  EXPECT_TRUE(ReadText(list, read, qv::DocumentSource::Outside));
  EXPECT_FALSE(errors_.HasError());
  for (const std::string* refused : {&sample, &reader}) {
    ScopedErrorContext errors;
    EXPECT_FALSE(ReadText(*refused, read, qv::DocumentSource::Outside));
    EXPECT_TRUE(ErrorsMention(errors, "cannot be stored in such a document"));
  }
}

// There are three levels of trust: the tagged list passes as an import but not from outside, and
// the reader class is refused even as an import.
TEST_F(XMLFormatTest, OnlyAnImportMayCreateTheImportableDocuments) {
  const std::string tagged = Document("<f a=\"1\" c=\"C_CXmlTaggedList\"/>");
  const std::string reader = Document("<f a=\"1\" c=\"C_CXMLReader\"/>");
  DaValue read;
  EXPECT_TRUE(ReadText(tagged, read, qv::DocumentSource::Import));
  EXPECT_FALSE(errors_.HasError());
  const struct {
    const std::string* text;
    qv::DocumentSource source;
  } refused[] = {{&tagged, qv::DocumentSource::Outside}, {&reader, qv::DocumentSource::Import}};
  for (const auto& c : refused) {
    ScopedErrorContext errors;
    EXPECT_FALSE(ReadText(*c.text, read, c.source));
    EXPECT_TRUE(ErrorsMention(errors, "cannot be stored in such a document"));
  }
}

TEST_F(XMLFormatTest, AMemberRefusesAnObjectOfAnotherClass) {
  const std::string text =
      Document("<f a=\"1\" c=\"C_CXmlSample\"><f k=\"m_spChild\" a=\"2\" c=\"C_CUnivList\"/></f>");
  DaValue read;
  EXPECT_FALSE(ReadText(text, read));
  EXPECT_TRUE(ErrorsMention(errors_, "cannot hold an object of class \"C_CUnivList\""));
  // Any object suits a member that names no class.
  ScopedErrorContext errors;
  EXPECT_TRUE(ReadText(
      Document("<f a=\"1\" c=\"C_CXmlSample\"><f k=\"m_pAny\" a=\"2\" c=\"C_CUnivList\"/></f>"),
      read));
  // Setting such an object clears the member instead.
  CTTPtr<CXmlSample> sample = NewSample(1);
  // A fitting child goes in first; otherwise the null below could not tell a cleared member from
  // one that was never set.
  sample->LSet(m_spChild, DaValue(CSPtr(NewSample(2))));
  EXPECT_NE(sample->m_spChild.Peek(), nullptr);
  sample->LSet(m_spChild, DaValue(CSPtr(MakeNewObject<CUnivList>())));
  EXPECT_EQ(sample->m_spChild.Peek(), nullptr);
  EXPECT_FALSE(errors.HasError());
}

TEST_F(XMLFormatTest, ParserErrorsNameTheirLine) {
  DaValue read;
  EXPECT_FALSE(
      ReadText("<?xml version=\"1.0\"?>\n<Quelvar ver=\"5.5\">\n<f a=\"1\" c=\"C_CUnivList\"><u "
               "v=\"1\"></f>\n</Quelvar>",
               read));
  ASSERT_EQ(errors_.ErrorTexts().size(), 1u);
  EXPECT_TRUE(ErrorsMention(errors_, "XML Parser Error: "));
  EXPECT_TRUE(ErrorsMention(errors_, ", line=3"));
  EXPECT_TRUE(HasErrorCode(errors_, E_WRONG_FILE_FORMAT));
}

TEST_F(XMLFormatTest, DoctypesAndEntitiesAreRefused) {
  // An entity that names a local file, a DOCTYPE that points to an external definition, and an
  // entity used without a declaration. All three must fail as parser errors, so no object rule is
  // what stops them.
  const char* const cases[] = {
      "<!DOCTYPE Quelvar [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Quelvar ver=\"5.5\"><f "
      "a=\"1\" "
      "c=\"C_CDaString\">&e;</f></Quelvar>",
      "<!DOCTYPE Quelvar SYSTEM \"http://127.0.0.1:1/x.dtd\"><Quelvar ver=\"5.5\"/>",
      "<Quelvar ver=\"5.5\"><f a=\"1\" c=\"C_CDaString\">&undeclared;</f></Quelvar>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    ScopedErrorContext errors;
    DaValue read;
    EXPECT_FALSE(ReadText(text, read, qv::DocumentSource::Outside));
    EXPECT_TRUE(ErrorsMention(errors, "XML Parser Error: "));
  }
}

TEST_F(XMLFormatTest, TextsXmlCannotCarryFailTheWrite) {
  CTTPtr<CXmlSample> sample = NewSample(1);
  // XML 1.0 has no way to carry the character 1, not even as a reference. The whole write
  // therefore fails and gives no text, rather than dropping the character silently.
  sample->LSet(m_sName, DaValue(NewStringWith(std::string("bell\x01", 5))));
  EXPECT_EQ(WrittenText(DaValue(CSPtr(sample))), "");
  EXPECT_TRUE(HasErrorCode(errors_, E_HRESULT));
}

TEST_F(XMLFormatTest, ASecretWithoutItsProtectedFormIsNeverWritten) {
  CTTPtr<CXmlLeakySecret> leaky = MakeNewObject<CXmlLeakySecret>();
  // The member is assigned directly and holds readable text. The writer must give up the whole
  // document and record an error, not write the secret or quietly leave it out.
  leaky->m_vSecret = DaValue(NewStringWith("in the clear"));
  EXPECT_EQ(WrittenText(DaValue(CSPtr(leaky))), "");
  EXPECT_TRUE(ErrorsMention(errors_, "CXMLWriter::Serialize"));
}
