/*
 * Tests how the registered members of a class are initialised, set, turned into text and back,
 * copied, serialized and kept secret. The registration macros tie each field of the sample classes
 * to a member kind and to flags; the tests then work through the generic member calls with CID
 * keys and seldom touch a field directly. MakeSample supplies a fresh object and MemberText reads
 * a member's text form. The SecretMembers fixture adds a key file of its own, because the
 * protected text depends on the key in use.
 */
#include <gtest/gtest.h>

#include <limits>

#include "framework/core/MemberKinds.h"
#include "framework/core/Serialization.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/Encoding.h"
#include "framework/values/StringObjects.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ScratchKeyFile.h"

namespace {

// Fields of the different member kinds. The constructor values 5 and 77 are not zero, so a test
// can tell whether the initialisation after construction replaced them: m_n64 ends up as 0, while
// m_nKept stays 77.
class CMemberSample : public CStdFunc {
  QV_DECLARE_CLASS(CMemberSample, CStdFunc)
 public:
  CMemberSample() : m_nKept(77) {}
  DaValue m_Value;
  CSPtr m_pStrong;
  CWPtr m_wpWeak;
  int64_t m_n64 = 5;
  int32_t m_n32 = 5;
  CID m_Key;
  CSPtr m_sText;
  CSPtr m_sUtf8;
  CSPtr m_Bytes;
  CSPtr m_sPassword;
  int32_t m_nRetries = 0;
  CSPtr m_sGreeting;
  int64_t m_nKept;
  int64_t m_nTransient = 0;
};

// Adds members on a second level of inheritance, which shows the order Serialize follows and gives
// an older key name a member to land in.
class CMemberSampleChild : public CMemberSample {
  QV_DECLARE_CLASS(CMemberSampleChild, CMemberSample)
 public:
  int64_t m_nChild = 0;
  CSPtr m_SuperTreesPtr;
};

// Keys with the same names as the fields. They stand at namespace scope, so in the tests
// sample->GetMember(m_n64) passes the key, while sample->m_n64 is the field.
const CID m_Value("m_Value"), m_pStrong("m_pStrong"), m_wpWeak("m_wpWeak"), m_n64("m_n64"),
    m_n32("m_n32");
const CID m_Key("m_Key"), m_sText("m_sText"), m_sUtf8("m_sUtf8"), m_Bytes("m_Bytes"),
    m_sPassword("m_sPassword");
const CID m_nRetries("m_nRetries"), m_sGreeting("m_sGreeting"), m_nKept("m_nKept"),
    m_nTransient("m_nTransient");
const CID m_nChild("m_nChild"), m_SuperTreesPtr("m_SuperTreesPtr");

// Holds its texts in place as CUtf8Text, where CMemberSample refers to string objects.
class CTextSample : public CStdFunc {
  QV_DECLARE_CLASS(CTextSample, CStdFunc)
 public:
  CUtf8Text m_Name;
  CUtf8Text m_Empty;
};

// The field is m_Name but its key is m_spName, as the registration gives the key separately.
const CID m_spName("m_spName"), m_Empty("m_Empty");

}  // namespace

// For the two default kinds the last argument, 3 or "hello", is the default value. m_sPassword
// combines three flags: it is listed, secret and starts as an empty string object.
QV_REGISTER_CLASS(CMemberSample)
QV_REGISTER_MEMBER(CMemberSample, m_Value, CValueMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_pStrong, CStrongMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_wpWeak, CWeakMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_n64, CInt64Member, 0)
QV_REGISTER_MEMBER(CMemberSample, m_n32, CInt32Member, MEMBER_LISTED)
QV_REGISTER_MEMBER(CMemberSample, m_Key, CKeyMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_sText, CStringMember, MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CMemberSample, m_sUtf8, CUtf8StringMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_Bytes, CByteBufferMember, 0)
QV_REGISTER_MEMBER(CMemberSample, m_sPassword, CStringMember,
                   MEMBER_LISTED | MEMBER_SECRET | MEMBER_CREATE_EMPTY)
QV_REGISTER_MEMBER(CMemberSample, m_nRetries, CInt32DefaultMember, 0, 3)
QV_REGISTER_MEMBER(CMemberSample, m_sGreeting, CStringDefaultMember, 0, "hello")
QV_REGISTER_MEMBER(CMemberSample, m_nKept, CInt64Member, MEMBER_KEEP_CONSTRUCTED)
QV_REGISTER_MEMBER(CMemberSample, m_nTransient, CInt64Member, MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CMemberSampleChild)
QV_REGISTER_MEMBER(CMemberSampleChild, m_nChild, CInt64Member, 0)
QV_REGISTER_MEMBER(CMemberSampleChild, m_SuperTreesPtr, CStrongMember, 0)
QV_REGISTER_CLASS(CTextSample)
QV_REGISTER_MEMBER_AS(CTextSample, m_Name, "m_spName", CUtf8TextMember, 0)
QV_REGISTER_MEMBER(CTextSample, m_Empty, CUtf8TextMember, MEMBER_CREATE_EMPTY)

namespace {

CTTPtr<CMemberSample> MakeSample() { return MakeNewObject<CMemberSample>(); }

// Expects a return of 1, so it suits only members that have a text form; for m_pStrong
// MemberToText returns 0.
std::string MemberText(CFunc* object, const CID& key) {
  std::string text;
  EXPECT_EQ(object->MemberToText(key, text), 1);
  return text;
}

TEST(Members, InitialisationFollowsKindAndFlags) {
  CTTPtr<CMemberSample> sample = MakeSample();
  EXPECT_EQ(sample->GetMember(m_n64).GetInt(), 0);
  EXPECT_EQ(sample->GetMember(m_Key).GetKey(), NullCID);
  EXPECT_EQ(TextOf(sample->GetMember(m_sText)), "");  // flag 0x1: an empty string object
  EXPECT_TRUE(sample->GetMember(m_sText).IsStrong());
  EXPECT_FALSE(sample->GetMember(m_sUtf8).IsNotNull());
  // The two default kinds differ: a new object already reads 3 for the integer, while the string
  // stays null and its default shows only through GetMemberDefault.
  EXPECT_EQ(sample->GetMember(m_nRetries).GetInt(), 3);
  EXPECT_FALSE(sample->GetMember(m_sGreeting).IsNotNull());
  EXPECT_EQ(TextOf(sample->GetMemberDefault(m_sGreeting)), "hello");
  EXPECT_EQ(sample->GetMemberDefault(m_nRetries).GetInt(), 3);
  EXPECT_FALSE(sample->GetMemberDefault(m_n64).IsNotNull());
  EXPECT_EQ(sample->GetMember(m_nKept).GetInt(), 77);  // flag 0x4 keeps the constructor's value
}

TEST(Members, ValuesOfTheWrongKindClearTheMember) {
  CTTPtr<CMemberSample> sample = MakeSample();
  CTTPtr<CMemberSample> other = MakeSample();
  // A strong member takes no weak value and is null afterwards. A weak member takes no strong
  // value either, but it still reads as type kWeak, only without an object.
  sample->LSet(m_pStrong, DaValue::Weak(other.Peek()));
  EXPECT_FALSE(sample->GetMember(m_pStrong).IsNotNull());
  sample->LSet(m_wpWeak, DaValue::Strong(other.Peek()));
  EXPECT_FALSE(sample->GetMember(m_wpWeak).IsObject());
  EXPECT_TRUE(sample->GetMember(m_wpWeak).Type() == DaValue::kWeak);
  sample->LSet(m_Key, 12);
  EXPECT_EQ(MemberText(sample.Peek(), m_Key), "[CID]");
  sample->LSet(m_n64, M_Default);
  EXPECT_EQ(sample->GetMember(m_n64).GetInt(), 0);
  sample->LSet(m_wpWeak, DaValue::Weak(other.Peek()));
  EXPECT_EQ(sample->GetMember(m_wpWeak).GetPtr(), other.Peek());
  // The weak member adds nothing to the strong count, and the refused strong value has let go of
  // its reference, so only the variable other counts.
  EXPECT_EQ(other->StrongCount(), 1);
}

TEST(Members, KeysThatNameNoMemberReadNullAndChangeNothing) {
  CTTPtr<CMemberSample> sample = MakeSample();
  sample->LSet(CID("m_nNothing"), 4);
  sample->LSet(7, 4);
  EXPECT_FALSE(sample->GetMember(CID("m_nNothing")).IsNotNull());
  EXPECT_FALSE(sample->GetMember(7).IsNotNull());
  std::string text;
  EXPECT_EQ(sample->MemberToText(CID("m_nNothing"), text), 0);
  EXPECT_EQ(sample->MemberToText(m_pStrong, text), 0);  // no text form
}

TEST(Members, NumberTextForms) {
  struct Case {
    CID member;
    const char* text;
    int64_t value;
    const char* rendered;
  };
  // A 32-bit member reads back unsigned: the text "-1" yields 4294967295, which is 2^32 - 1.
  // Leading blanks and trailing letters are ignored, so "  17xyz" gives 17, and text without a
  // number gives 0. A number too large for 64 bits stops at the nearest limit instead of wrapping
  // round.
  const Case cases[] = {
      {m_n32, "-1", 4294967295, "4294967295"},
      {m_n32, "4294967295", 4294967295, "4294967295"},
      {m_n32, "  17xyz", 17, "17"},
      {m_n64, "12abc", 12, "12"},
      {m_n64, "abc", 0, "0"},
      {m_n64, " -42", -42, "-42"},
      {m_n64, "+8", 8, "8"},
      {m_n64, "99999999999999999999", std::numeric_limits<int64_t>::max(), "9223372036854775807"},
      {m_n64, "-99999999999999999999", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  CTTPtr<CMemberSample> sample = MakeSample();
  for (const Case& c : cases) {
    EXPECT_EQ(sample->ReadSmartMemberFromString(c.member, c.text), 1) << c.text;
    EXPECT_EQ(sample->GetMember(c.member).GetInt(), c.value) << c.text;
    EXPECT_EQ(MemberText(sample.Peek(), c.member), c.rendered) << c.text;
  }
  // The field itself is signed and holds the same 32 bits as -1; only reading through the member
  // interface makes them 4294967295.
  sample->ReadSmartMemberFromString(m_n32, "4294967295");
  EXPECT_EQ(sample.Peek()->m_n32, -1);
}

TEST(Members, KeyAndStringTextForms) {
  CTTPtr<CMemberSample> sample = MakeSample();
  sample->ReadSmartMemberFromString(m_Key, CID("M_AddEventHandler").ToString());
  EXPECT_EQ(sample->GetMember(m_Key).GetKey(), CID("M_AddEventHandler"));
  EXPECT_EQ(MemberText(sample.Peek(), m_Key), CID("M_AddEventHandler").ToString());
  {
    // The member holds a valid key until now. Text that is no key resets it to the null key and
    // also reports an error, which this scope receives in a context of its own.
    ScopedErrorContext context;
    sample->ReadSmartMemberFromString(m_Key, "abc");
    EXPECT_EQ(sample->GetMember(m_Key).GetKey(), NullCID);
    EXPECT_TRUE(context.HasError());
  }
  // A UTF-8 member that is still null does have a text form, the empty text, unlike a strong
  // member, which has none.
  EXPECT_EQ(MemberText(sample.Peek(), m_sUtf8), "");
  sample->ReadSmartMemberFromString(m_sUtf8, "grüße");
  EXPECT_EQ(MemberText(sample.Peek(), m_sUtf8), "grüße");
  sample->ReadSmartMemberFromString(m_sText, "plain");
  EXPECT_EQ(TextOf(sample->GetMember(m_sText)), "plain");
}

TEST(Members, ByteBufferTextForms) {
  CTTPtr<CMemberSample> sample = MakeSample();
  EXPECT_EQ(MemberText(sample.Peek(), m_Bytes), "");
  sample->ReadSmartMemberFromString(m_Bytes, "");
  EXPECT_EQ(MemberText(sample.Peek(), m_Bytes), "");  // an empty buffer was made, still empty
  // One and two bytes are the lengths at which Base64 pads: one byte gives four characters ending
  // in "==", two bytes give four ending in a single "=".
  const uint8_t one[] = {0x41}, two[] = {0x41, 0x42};
  // Fills the buffer that reading the empty text created, so that read has to come first.
  SetByteBufferBytes(sample->GetMember(m_Bytes).GetPtr(), one, 1);
  const std::string oneText = MemberText(sample.Peek(), m_Bytes);
  EXPECT_EQ(oneText.size(), 4u);
  EXPECT_TRUE(oneText.ends_with("=="));
  SetByteBufferBytes(sample->GetMember(m_Bytes).GetPtr(), two, 2);
  const std::string twoText = MemberText(sample.Peek(), m_Bytes);
  EXPECT_EQ(twoText.size(), 4u);
  EXPECT_TRUE(twoText.ends_with("=") && !twoText.ends_with("=="));
  sample->ReadSmartMemberFromString(m_Bytes, "");
  EXPECT_EQ(MemberText(sample.Peek(), m_Bytes), twoText);  // no byte read: the bytes stay
  sample->ReadSmartMemberFromString(m_Bytes, oneText);
  EXPECT_EQ(MemberText(sample.Peek(), m_Bytes), oneText);
}

TEST(Members, SerializeHandsDerivedMembersFirstAndLeavesOutUnstored) {
  CTTPtr<CMemberSampleChild> child = MakeNewObject<CMemberSampleChild>();
  CRecordingVisitor visitor;
  EXPECT_EQ(child->Serialize(visitor), 1);
  ASSERT_GE(visitor.keys.size(), 3u);
  // The derived class comes first with its members in the order of registration; the base class
  // follows, beginning with m_Value.
  EXPECT_EQ(visitor.keys[0].GetKey(), m_nChild);
  EXPECT_EQ(visitor.keys[1].GetKey(), m_SuperTreesPtr);
  EXPECT_EQ(visitor.keys[2].GetKey(), m_Value);
  for (const DaValue& key : visitor.keys) EXPECT_NE(key.GetKey(), m_nTransient);
  // Inherited members are handed over with the derived object as their owner too.
  for (CFunc* owner : visitor.owners) EXPECT_EQ(owner, child.Peek());
}

TEST(Members, MapsOfSelectedMembers) {
  CTTPtr<CMemberSample> sample = MakeSample();
  CSPtr map;
  // Null references are left out, an integer 0 and the null key are listed.
  sample.Peek()->LToMapOfMembersEx(map, 0, 0);
  ASSERT_TRUE(map);
  auto* members = static_cast<CUnivMap*>(map.Get());
  EXPECT_TRUE(members->GetMember(m_n64).IsInteger());
  EXPECT_TRUE(members->GetMember(m_Key).IsKey());
  EXPECT_FALSE(members->GetMember(m_pStrong).IsNotNull());
  // Lookup tells an entry that is absent from one that holds null; the GetMember check above
  // cannot tell the two apart.
  EXPECT_EQ(members->Lookup(m_pStrong), nullptr);
  // Bit 31 selects the listed members only.
  sample.Peek()->LToMapOfMembersEx(map, MEMBER_LISTED, 0xFFFFFFFF);
  ASSERT_TRUE(map);
  EXPECT_EQ(static_cast<CUnivMap*>(map.Get())->GetKeyCount(), 2);  // m_n32 and the password
  // No member carries both flags, and having one of them is not enough. Nothing matches, so map
  // ends up null although it still held the previous result.
  sample.Peek()->LToMapOfMembersEx(map, MEMBER_LISTED | MEMBER_NOT_STORED, 0xFFFFFFFF);
  EXPECT_FALSE(map);
}

TEST(Members, CopyIsDeepAlongStrongReferencesAndSharesWeakOnes) {
  CTTPtr<CMemberSample> sample = MakeSample();
  CTTPtr<CMemberSample> inner = MakeSample();
  CTTPtr<CMemberSample> shared = MakeSample();
  inner->LSet(m_n64, 9);
  sample->LSet(m_pStrong, DaValue(CSPtr(inner)));
  sample->LSet(m_wpWeak, DaValue::Weak(shared.Peek()));
  sample->LSet(m_n32, 21);
  sample->ReadSmartMemberFromString(m_sText, "words");
  CTTPtr<CMemberSample> copy = MakeSample();
  // Success is 0 here, whereas MemberToText and Serialize return 1.
  EXPECT_EQ(copy->CopyFromOther(sample.Peek()), 0);
  EXPECT_EQ(copy->GetMember(m_n32).GetInt(), 21);
  // The strong member leads to a new object with the same content, recognised by the 9, while the
  // weak member still points to shared itself.
  EXPECT_NE(copy->GetMember(m_pStrong).GetPtr(), inner.Peek());
  EXPECT_EQ(copy->GetMember(m_pStrong).GetPtr()->GetMember(m_n64).GetInt(), 9);
  EXPECT_EQ(copy->GetMember(m_wpWeak).GetPtr(), shared.Peek());
  EXPECT_NE(copy->GetMember(m_sText).GetPtr(), sample->GetMember(m_sText).GetPtr());
  EXPECT_EQ(TextOf(copy->GetMember(m_sText)), "words");
}

TEST(Members, LegacyKeysAreMappedWhenRead) {
  CTTPtr<CMemberSampleChild> child = MakeNewObject<CMemberSampleChild>();
  CTTPtr<CMemberSample> tree = MakeSample();
  CNoReadingContext context;
  // The value arrives under the older key m_mSuperTrees and lands in the member registered as
  // m_SuperTreesPtr. A current key such as m_nChild goes through the same call unchanged.
  EXPECT_EQ(child->DeserializeChildren(context, DaValue(CSPtr(tree)), CID("m_mSuperTrees")), 1);
  EXPECT_EQ(child->GetMember(m_SuperTreesPtr).GetPtr(), tree.Peek());
  child->DeserializeChildren(context, 31, m_nChild);
  EXPECT_EQ(child->GetMember(m_nChild).GetInt(), 31);
}

TEST(Members, TextsHeldInPlaceReadAndRenderAsStringObjectMembersDo) {
  CTTPtr<CTextSample> text = MakeNewObject<CTextSample>();
  // A text held in place still reads as null until it is given one. m_Empty reads as an empty
  // string object from the start, because it is registered with MEMBER_CREATE_EMPTY.
  EXPECT_FALSE(text->GetMember(m_spName).IsNotNull());
  EXPECT_FALSE(text->GetMember(CID("m_Name")).IsNotNull());  // the key is the one registered
  EXPECT_TRUE(text->GetMember(m_Empty).IsStrong());
  EXPECT_EQ(MemberText(text.Peek(), m_Empty), "");
  // Malformed bytes, a zero byte, characters beyond the basic plane.
  for (const std::string& input :
       {std::string("plain"), std::string("grüße"), std::string("bad\xC3("),
        std::string("cut\0here", 8), std::string("\xF0\x9F\x98\x80"), std::string()}) {
    // The member that refers to a string object is the yardstick: whatever it makes of malformed
    // input, the text held in place must render the same. The input with the zero byte is built
    // with its length of 8, as it would otherwise end after "cut".
    CTTPtr<CMemberSample> object = MakeSample();
    object->ReadSmartMemberFromString(m_sUtf8, input);
    text->ReadSmartMemberFromString(m_spName, input);
    EXPECT_EQ(MemberText(text.Peek(), m_spName), MemberText(object.Peek(), m_sUtf8));
    std::string held;
    EXPECT_TRUE(GetUtf8StringObjectText(text->GetMember(m_spName).GetPtr(), held));
    EXPECT_EQ(held, MemberText(object.Peek(), m_sUtf8));
  }
}

TEST(Members, ATextMemberTakesAUtf8StringObjectWhoseTextComesLater) {
  CTTPtr<CTextSample> text = MakeNewObject<CTextSample>();
  // The settings reader hands an object to its owner before it reads the object's text.
  const CSPtr string = NewUtf8StringObject();
  // The string object is still empty here. The member has to stay tied to it, since taking over
  // its text at this moment would miss the one set on the next line.
  text->LSet(m_spName, DaValue(string));
  SetUtf8StringObjectText(string.Get(), "later");
  EXPECT_EQ(MemberText(text.Peek(), m_spName), "later");
  CTTPtr<CTextSample> copy = MakeNewObject<CTextSample>();
  EXPECT_EQ(copy->CopyFromOther(text.Peek()), 0);
  // Changes the object behind the original only; the copy must not share it and keeps "later".
  SetUtf8StringObjectText(string.Get(), "changed");
  EXPECT_EQ(MemberText(copy.Peek(), m_spName), "later");
  // Anything but a UTF-8 string object leaves no text.
  for (const DaValue& other : {DaValue(NewStringObject("plain")), DaValue(4), DaValue()}) {
    // A plain string object is refused like the integer and the null value, although it holds
    // text. The first round also clears the text held until then.
    text->LSet(m_spName, other);
    EXPECT_FALSE(text->GetMember(m_spName).IsNotNull());
  }
}

// Secret members: stored protected, never rendered.
class SecretMembers : public qv::test::ScratchKeyFile {
 protected:
  // Sets the plain password as a value, whereas ReadStoredPassword passes text in its stored form,
  // protected or scrambled.
  void SetPassword(const char* text) { sample->LSet(m_sPassword, DaValue(NewStringObject(text))); }
  void ReadStoredPassword(const std::string& text) {
    sample->ReadSmartMemberFromString(m_sPassword, text);
  }
  std::string Password() { return TextOf(sample->GetMember(m_sPassword)); }
  // The scrambled form of earlier settings: c0 any byte, c(i+1) = ci XOR plain byte i.
  static std::string LegacyScrambled(const std::u16string& units, uint8_t start) {
    // Each unit gives two bytes, the low one first. With start 0x5A the unit P (0x50, 0x00) adds
    // 0x5A XOR 0x50 = 0x0A and then 0x0A XOR 0x00 = 0x0A.
    std::vector<uint8_t> bytes{start};
    for (char16_t unit : units) {
      bytes.push_back(bytes.back() ^ static_cast<uint8_t>(unit & 0xFF));
      bytes.push_back(bytes.back() ^ static_cast<uint8_t>(unit >> 8));
    }
    // Base64 turns every three bytes begun into four characters, and the extra 5 makes up for the
    // division rounding down. Seven units make 15 bytes: the buffer gets 25 characters, of which
    // 20 are needed.
    std::vector<char> text(bytes.size() * 4 / 3 + 5);
    return std::string(text.data(), Base64EncodeWithAlphabet(qv::kBase64DotSlash, bytes.data(),
                                                             bytes.size(), text.data()));
  }

  CTTPtr<CMemberSample> sample = MakeSample();
};

TEST_F(SecretMembers, StoredTextIsProtectedAndReadsBack) {
  SetPassword("hunter2");
  const std::string stored = MemberText(sample.Peek(), m_sPassword);
  EXPECT_TRUE(stored.starts_with("{p1}"));
  EXPECT_EQ(stored.find("hunter2"), std::string::npos);
  // A second object reads the text, so the password can come only from the stored form and the
  // key, not from what sample holds.
  CTTPtr<CMemberSample> reader = MakeSample();
  reader->ReadSmartMemberFromString(m_sPassword, stored);
  EXPECT_EQ(TextOf(reader->GetMember(m_sPassword)), "hunter2");
}

TEST_F(SecretMembers, EmptySecretIsStoredPlainly) {
  EXPECT_EQ(MemberText(sample.Peek(), m_sPassword), "");
  // Something is set first, so the check shows that reading an empty text clears the password and
  // does not leave it alone.
  SetPassword("x");
  ReadStoredPassword("");
  EXPECT_EQ(Password(), "");
}

TEST_F(SecretMembers, TextProtectedUnderAnotherKeyReadsAsEmpty) {
  SetPassword("hunter2");
  const std::string stored = MemberText(sample.Peek(), m_sPassword);
  // The key changes after the text was protected and before it is read; under the same key the
  // text would read back as "hunter2".
  UseKeyFile("another-user.key");
  CTTPtr<CMemberSample> reader = MakeSample();
  reader->ReadSmartMemberFromString(m_sPassword, "placeholder");
  reader->ReadSmartMemberFromString(m_sPassword, stored);
  EXPECT_EQ(TextOf(reader->GetMember(m_sPassword)), "");
}

TEST_F(SecretMembers, OlderScrambledFormIsRead) {
  // The start byte may have any value, because each plain byte is the XOR of two neighbouring
  // scrambled bytes.
  ReadStoredPassword(LegacyScrambled(u"Pa\u00dfw\u00f6rt", 0x5A));
  EXPECT_EQ(Password(), "Paßwört");
  ReadStoredPassword(LegacyScrambled(u"", 0x33));  // one byte: the empty text
  EXPECT_EQ(Password(), "");
  SetPassword("kept");
  ReadStoredPassword("%%%");  // no byte at all: the text stays
  EXPECT_EQ(Password(), "kept");
}

TEST_F(SecretMembers, RenderingsLeaveSecretsOut) {
  SetPassword("hunter2");
  // An ordinary member in the same map shows that the password is absent because it is secret, not
  // because the map is empty.
  sample->LSet(m_n32, 4);
  DaValueList ask{M_ToMapOfMembers}, answer;
  Invoke(sample.Peek(), ask, answer);
  auto* members = static_cast<CUnivMap*>(answer.GetByKey(PR_Def).GetPtr());
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(members->Lookup(m_sPassword), nullptr);
  EXPECT_TRUE(members->GetMember(m_n32).IsInteger());
  const std::string text = RenderedText(sample.Peek(), 9000);
  EXPECT_NE(text.find("C_CMemberSample"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
}

TEST_F(SecretMembers, StorageCarriesTheProtectedFormAndTakesItBack) {
  SetPassword("hunter2");
  CRecordingVisitor visitor;
  sample->Serialize(visitor);
  std::string handed;
  // The visitor's keys and values run in parallel, so the index of the password's key also finds
  // its value.
  for (size_t i = 0; i < visitor.keys.size(); ++i)
    if (visitor.keys[i].GetKey() == m_sPassword) handed = TextOf(visitor.values[i]);
  EXPECT_TRUE(handed.starts_with("{p1}"));
  CSPtr listed;
  // The map asked for with M_ToMapOfMembers leaves the secret out; this selection by flag lists
  // it, but in the protected form.
  sample.Peek()->LToMapOfMembersEx(listed, MEMBER_LISTED, 0xFFFFFFFF);
  const std::string inMap = TextOf(static_cast<CUnivMap*>(listed.Get())->GetMember(m_sPassword));
  EXPECT_TRUE(inMap.starts_with("{p1}"));
  CTTPtr<CMemberSample> reader = MakeSample();
  CNoReadingContext context;
  // The way back takes the protected text as a string object, and the member then holds the plain
  // password again.
  reader->DeserializeChildren(context, DaValue(NewStringObject(inMap)), m_sPassword);
  EXPECT_EQ(TextOf(reader->GetMember(m_sPassword)), "hunter2");
}

}  // namespace
