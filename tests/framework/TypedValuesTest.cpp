/*
 * Checks the value classes built on CHWTypeStd: byte buffers, numbers, strings and UTF-8 strings.
 * Most tests run a table of values through one operation and compare the bytes in hexadecimal,
 * which ViewHex reads through GetHwBuf. Failures are caught by a ScopedErrorContext opened for the
 * case, and the reported text must end with the class and method that refused. SetHwBuf appends to
 * what a value holds, so the tests start from new objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/DaString.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/TypeBytebuf.h"
#include "framework/values/TypeUInt64.h"
#include "tests/support/NewObject.h"

namespace {

// Writes two lower-case digits per byte, high half first, so 0x0A gives "0a". With size 0 the data
// pointer is not read.
std::string Hex(const void* data, uint64_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint64_t i = 0; i < size; ++i) {
    const uint8_t byte = static_cast<const uint8_t*>(data)[i];
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

// The object must derive from CHWTypeStd, because the static_cast does not check it. Pointer and
// size start as null and 0, so a view that sets neither reads as empty.
std::string ViewHex(CFunc* object) {
  const void* data = nullptr;
  uint64_t size = 0;
  static_cast<CHWTypeStd*>(object)->GetHwBuf(data, size);
  return Hex(data, size);
}

// Answers a marker for null or another class, so a missing result differs from an empty string.
std::string StringTextOf(const DaValue& value) {
  auto* string = dynamic_cast<CDaString*>(value.GetPtr());
  return string ? string->Text() : "<no string>";
}

// Byte buffers refuse M_ToString without PR_StreamCharacteristics, so a number object is passed
// along for each value.
DaValue ToStringOf(CFunc* object) {
  CSPtr options = CreateObjectByClassKey(CTypeUInt64::ClassKey());
  return InvokeGet2(object, M_ToString, PR_StreamCharacteristics, options);
}

// The size test must come first, because the subtraction is unsigned and would wrap for a text
// shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The object is new, so the appending SetHwBuf leaves exactly these bytes in it.
CSPtr Bytebuf(std::vector<uint8_t> bytes) {
  CTTPtr<CTypeBytebuf> value = MakeNewObject<CTypeBytebuf>();
  value->SetHwBuf(bytes.data(), bytes.size());
  return value;
}

CSPtr String(std::string_view text) { return NewDaStringFromText(text); }
CSPtr Utf8(std::string_view text) { return NewDaUTF8String(text); }

}  // namespace

// A key built from "C_" and the class name must create that class, and the object must answer the
// same key again.
TEST(TypedValues, AnswerTheirClassAndTypeKeys) {
  const struct {
    CID classKey;
    CID type;
  } cases[] = {
      {CID("C_CHWTypeStd"), HW_TYPE_NULL},           {CID("C_CTypeBytebuf"), HW_TYPE_BYTEBUF},
      {CID("C_CTypeUInt64"), HW_TYPE_INT},           {CID("C_CDaString"), HW_TYPE_STRING},
      {CID("C_CDaUTF8String"), HW_TYPE_UTF8_STRING},
  };
  for (const auto& c : cases) {
    CSPtr object = CreateObjectByClassKey(c.classKey);
    ASSERT_TRUE(object) << c.classKey.ToString();
    EXPECT_EQ(object->GetClassKey(), c.classKey);
    EXPECT_EQ(static_cast<CStdFunc*>(object.Get())->GetHWType(), c.type) << c.classKey.ToString();
  }
}

TEST(TypedValues, ByteViews) {
  // Strings show UTF-16 units, low byte first and without a terminator: U+1F600 becomes the pair
  // D83D DE00 and reads "3dd800de". UTF-8 strings include their zero byte, except when they are
  // empty.
  const struct {
    const char* name;
    CSPtr value;
    const char* bytes;
  } cases[] = {
      {"byte buffer", Bytebuf({0x0A, 0xFF, 0x00}), "0aff00"},
      {"empty byte buffer", Bytebuf({}), ""},
      {"string", String("abc"), "610062006300"},
      {"string outside the basic plane", String("\xC3\xA9\xF0\x9F\x98\x80"), "e9003dd800de"},
      {"empty string", String(""), ""},
      {"UTF-8 string keeps its zero byte", Utf8("A"), "4100"},
      {"UTF-8 string of two-byte character", Utf8("\xC3\xA9"), "c3a900"},
      {"empty UTF-8 string", Utf8(""), ""},
  };
  for (const auto& c : cases) {
    auto* value = static_cast<CHWTypeStd*>(c.value.Get());
    EXPECT_EQ(ViewHex(value), c.bytes) << c.name;
    EXPECT_EQ(value->GetHwBufSize(), std::strlen(c.bytes) / 2) << c.name;
  }
}

TEST(TypedValues, TextForms) {
  ScopedErrorContext context;
  const struct {
    const char* name;
    CSPtr value;
    const char* text;
  } cases[] = {
      {"byte buffer in upper-case hexadecimal", Bytebuf({0x0A, 0xFF, 0x00}), "0AFF00"},
      {"empty byte buffer", Bytebuf({}), ""},
      {"string", String("abc"), "abc"},
      {"UTF-8 string decoded", Utf8("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"},
      {"empty UTF-8 string", Utf8(""), ""},
  };
  for (const auto& c : cases) {
    const DaValue text = ToStringOf(c.value.Get());
    EXPECT_EQ(StringTextOf(text), c.text) << c.name;
    // Even a string must answer with a new object, not with itself.
    EXPECT_NE(text.GetPtr(), c.value.Get()) << c.name << ": a new string object";
  }
  EXPECT_FALSE(context.HasError());
}

TEST(TypedValues, ByteTextFormNeedsStreamCharacteristics) {
  ScopedErrorContext context;
  CSPtr value = Bytebuf({1});
  DaValueList in{M_ToString}, out;
  Invoke(value, in, out);
  // On failure the answer is absent altogether; it is not a null value stored under PR_Def.
  EXPECT_EQ(out.FindByKey(PR_Def), nullptr);
  ASSERT_FALSE(context.ErrorTexts().empty());
  EXPECT_EQ(context.ErrorTexts()[0], "PR_StreamCharacteristics is not supplied");
}

TEST(TypedValues, NumbersHaveNoByteView) {
  CTTPtr<CTypeUInt64> number = MakeNewObject<CTypeUInt64>();
  number->SetValue(42);
  // This is a running count, so the test compares differences and not absolute values.
  const uint64_t checks = qv::ViolatedCheckCount();
  // Asking a number for its byte size answers 0 and counts as one violated check.
  EXPECT_EQ(number->GetHwBufSize(), 0u);
  EXPECT_EQ(qv::ViolatedCheckCount(), checks + 1);
  {
    ScopedErrorContext context;
    // The text form of a number is an empty string here, without an error.
    EXPECT_EQ(StringTextOf(ToStringOf(number.Peek())), "");
    EXPECT_FALSE(context.HasError());
  }
  {
    ScopedErrorContext context;
    EXPECT_FALSE(InvokeGet(number.Peek(), M_Copy).IsNotNull());
    ASSERT_FALSE(context.ErrorTexts().empty());
    // The report names CHWTypeStd, so the copy ended in the base class.
    EXPECT_TRUE(EndsWith(context.ErrorTexts()[0], ":CHWTypeStd::CopyFromOther"));
  }
  const uint64_t before = qv::ViolatedCheckCount();
  // Clearing is allowed for a number: it sets the value to 0 and violates no check.
  number->ClearHwBuf();
  EXPECT_EQ(number->Value(), 0u);
  EXPECT_EQ(qv::ViolatedCheckCount(), before);
}

TEST(TypedValues, AppendingAndCopying) {
  const char16_t first[] = u"ab";
  const char16_t second[] = u"cd";
  // Sizes are in bytes, so the two UTF-16 units of "ab" count 4 while the narrow "ab" counts 2.
  const struct {
    const char* name;
    CID classKey;
    const void* first;
    const void* second;
    uint64_t size;
    const char* bytes;
  } cases[] = {
      {"byte buffer", CTypeBytebuf::ClassKey(), "ab", "cd", 2, "61626364"},
      {"UTF-8 string", CDaUTF8String::ClassKey(), "ab", "cd", 2, "61626364"},
      {"string", CDaString::ClassKey(), first, second, 4, "6100620063006400"},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    CTTPtr<CHWTypeStd> value(CreateObjectByClassKey(c.classKey));
    value->SetHwBuf(c.first, c.size);
    const DaValue copy = InvokeGet(value.Peek(), M_Copy);
    ASSERT_TRUE(copy.IsStrong()) << c.name;
    EXPECT_NE(copy.GetPtr(), value.Peek());
    EXPECT_EQ(copy.GetPtr()->GetClassKey(), c.classKey);
    // The second call appends: "ab" and "cd" give "61626364". The copy was taken before, so it
    // must keep the first part only.
    value->SetHwBuf(c.second, c.size);
    EXPECT_EQ(ViewHex(value.Peek()), c.bytes) << c.name << ": appended";
    // Two digits per byte, so c.size * 2 cuts the expected text after the first part; for the
    // string that is "61006200".
    EXPECT_EQ(ViewHex(copy.GetPtr()), std::string(c.bytes, c.size * 2))
        << c.name << ": the copy is independent";
    EXPECT_FALSE(context.HasError()) << c.name;
  }
}

TEST(TypedValues, EmptyValuesCopyWithoutError) {
  for (const CID& classKey :
       {CTypeBytebuf::ClassKey(), CDaUTF8String::ClassKey(), CDaString::ClassKey()}) {
    ScopedErrorContext context;
    CSPtr value = CreateObjectByClassKey(classKey);
    const DaValue copy = InvokeGet(value.Get(), M_Copy);
    // Copying an empty value still gives an object, unlike the number above, whose copy is null.
    EXPECT_TRUE(copy.IsStrong()) << classKey.ToString();
    EXPECT_EQ(ViewHex(copy.GetPtr()), "");
    EXPECT_FALSE(context.HasError()) << classKey.ToString();
  }
}

TEST(TypedValues, AppendingPastTheSizeLimitLeavesTheValue) {
  const struct {
    CSPtr value;
    const char* place;
  } cases[] = {
      {Bytebuf({1, 2, 3}), ":CTypeBytebuf::SetHwBuf"},
      {Utf8("ab"), ":CDaUTF8String::SetHwBuf"},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    auto* value = static_cast<CHWTypeStd*>(c.value.Get());
    const std::string before = ViewHex(value);
    const uint8_t byte = 0;
    // Both values hold 3 bytes, the UTF-8 one counting its terminator. 3 + 2147483645 = 2147483648
    // is one more than a signed 32-bit integer holds.
    value->SetHwBuf(&byte, 2147483645);  // refused before anything is read
    EXPECT_EQ(ViewHex(value), before);
    ASSERT_EQ(context.ErrorTexts().size(), 1u);
    EXPECT_TRUE(EndsWith(context.ErrorTexts()[0], c.place)) << context.ErrorTexts()[0];
  }
}

TEST(TypedValues, BuffersFilledInPlace) {
  ScopedErrorContext context;
  CTTPtr<CTypeBytebuf> value = MakeNewObject<CTypeBytebuf>();
  value->SetHwBuf("xyz", 3);
  // Unlike SetHwBuf this replaces the content: "xyz" is gone, and what is written to the returned
  // block shows in the view.
  uint8_t* block = value->CreateHwBufBySize(2);
  ASSERT_NE(block, nullptr);
  block[0] = 0xAB;
  block[1] = 0xCD;
  EXPECT_EQ(ViewHex(value.Peek()), "abcd");
  EXPECT_FALSE(context.HasError());

  // A refused size answers null and still drops the old content, so the buffer is empty
  // afterwards.
  EXPECT_EQ(value->CreateHwBufBySize(2147483648u), nullptr);
  EXPECT_EQ(value->GetHwBufSize(), 0u);
  ASSERT_EQ(context.ErrorTexts().size(), 1u);
  EXPECT_TRUE(EndsWith(context.ErrorTexts()[0], ":CTypeBytebuf::CreateHwBufBySize"));
}

TEST(TypedValues, CopyToBuffer) {
  // Capacities are in bytes. For "abc", 4 bytes take two units and no terminator, 8 take all three
  // and the terminator, and an odd capacity is refused. An empty string still writes its
  // terminator and answers 1, while an empty byte buffer answers 0 without reporting an error.
  const struct {
    const char* name;
    CSPtr value;
    bool nullTarget;
    uint64_t capacity;
    int answer;
    const char* copied;
    const char* reportPlace;
  } cases[] = {
      {"string, short capacity: no terminator", String("abc"), false, 4, 1, "61006200", nullptr},
      {"string with its terminator", String("abc"), false, 8, 1, "6100620063000000", nullptr},
      {"string in a larger buffer", String("abc"), false, 12, 1, "6100620063000000", nullptr},
      {"empty string: the terminator", String(""), false, 2, 1, "0000", nullptr},
      {"string, odd capacity", String("abc"), false, 3, 0, "", ":CDaString::CopyToBuffer"},
      {"string, null target", String("abc"), true, 4, 0, "", ":CDaString::CopyToBuffer"},
      {"string, capacity past the limit", String("abc"), false, 2147483648u, 0, "",
       ":CDaString::CopyToBuffer"},
      {"byte buffer, short capacity", Bytebuf({0x0A, 0xFF, 0x00}), false, 2, 1, "0aff", nullptr},
      {"byte buffer", Bytebuf({0x0A, 0xFF, 0x00}), false, 12, 1, "0aff00", nullptr},
      {"byte buffer, nothing to copy", Bytebuf({}), false, 12, 0, "", nullptr},
      {"byte buffer, null target", Bytebuf({1}), true, 4, 0, "", ":CTypeBytebuf::CopyToBuffer"},
      {"UTF-8 string", Utf8("A"), false, 12, 1, "4100", nullptr},
      {"UTF-8 string, null target", Utf8("A"), true, 12, 0, "", ":CDaUTF8String::CopyToBuffer"},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    // The filler 0xEE makes each byte beyond the copied part visible. The row with the huge
    // capacity relies on being refused, since the target has only 12 bytes.
    std::vector<uint8_t> target(12, 0xEE);
    auto* value = static_cast<CHWTypeStd*>(c.value.Get());
    EXPECT_EQ(value->CopyToBuffer(c.nullTarget ? nullptr : target.data(), c.capacity), c.answer)
        << c.name;
    // The 12 target bytes make 24 digits; those not covered by the copy must still read 'e'.
    const std::string expected =
        std::string(c.copied) + std::string(24 - std::strlen(c.copied), 'e');
    EXPECT_EQ(Hex(target.data(), target.size()), expected) << c.name;
    if (c.reportPlace) {
      ASSERT_EQ(context.ErrorTexts().size(), 1u) << c.name;
      EXPECT_TRUE(EndsWith(context.ErrorTexts()[0], c.reportPlace)) << c.name;
    } else {
      EXPECT_FALSE(context.HasError()) << c.name;
    }
  }
}

TEST(TypedValues, StringAppendsUpToTheZeroUnitWithinTheByteCount) {
  const char16_t terminated[] = u"xy\0z";
  const char16_t unterminated[] = {u'x', u'y', u'z'};
  // The byte count limits what is read: 8 bytes stop early at the zero unit, 4 hold two units, and
  // the odd fifth byte is ignored. Size 0 appends nothing to the initial "a".
  const struct {
    const void* data;
    uint64_t size;
    const char* text;
  } cases[] = {
      {terminated, 8, "axy"},
      {unterminated, 4, "axy"},
      {unterminated, 5, "axy"},
      {terminated, 0, "a"},
  };
  for (const auto& c : cases) {
    CTTPtr<CDaString> string = NewDaStringFromText("a");
    string->SetHwBuf(c.data, c.size);
    EXPECT_EQ(string->Text(), c.text);
    // Two bytes per character holds because these texts are plain ASCII.
    EXPECT_EQ(string->GetHwBufSize(), 2 * std::strlen(c.text));
  }
}

TEST(TypedValues, StringTextChangesRenewTheByteView) {
  CTTPtr<CDaString> string = NewDaStringFromText("ab");
  // Reading the view before the change matters: a view kept from here would show old bytes after
  // SetText. The euro sign U+20AC then reads "ac20".
  EXPECT_EQ(ViewHex(string.Peek()), "61006200");
  string->SetText("\xE2\x82\xAC");
  EXPECT_EQ(ViewHex(string.Peek()), "ac20");
  string->ClearHwBuf();
  EXPECT_EQ(ViewHex(string.Peek()), "");
  EXPECT_EQ(NewDaStringFromAnsi("x\xC3\xA9")->Text(), "x\xC3\xA9");
}

TEST(TypedValues, IdentifiersFromStringTexts) {
  const CID id = CID::FromWords(0x0123456789ABCDEF, 0xFEDCBA9876543210);
  const std::string digits = "0123456789abcdefFEDCBA9876543210";
  // Braces, dashes, blanks and "0x" are dropped, and exactly 32 hexadecimal digits must remain; an
  // underscore is not dropped. The length is limited as well: 32 digits and 32 blanks make 64
  // characters and pass, while one blank more fails.
  const struct {
    std::string text;
    CID expected;
  } cases[] = {
      {"{01234567-89AB-CDEF-FEDC-BA9876543210}", id},
      {"{01234567-89ab-cdef-fedc-ba9876543210}", id},
      {"0x0123456789ABCDEF 0xFEDCBA9876543210", id},
      {"0123456789abcdefFEDCBA9876543210", id},
      {"(0123456789abcdef), [fedcba9876543210]", id},
      {"0123456789abcdefFEDCBA987654321", NullCID},    // 31 characters
      {"0123456789abcdefFEDCBA98765432100", NullCID},  // 33 digits
      {digits + std::string(32, ' '), id},
      {digits + std::string(33, ' '), NullCID},  // 65 characters
      {"0123456789abcdefFEDCBA987654321g", NullCID},
      {"{01234567_89AB-CDEF-FEDC-BA9876543210}", NullCID},
      {"00xx0123456789abcdefFEDCBA9876543210", NullCID},  // deleting "0x" leaves "0x"
  };
  for (const auto& c : cases) {
    CTTPtr<CDaString> string = NewDaStringFromText(c.text);
    EXPECT_EQ(string->ToCID(), c.expected) << c.text;
  }
  // The reverse direction writes upper-case digits without separators, in the order of the two
  // words.
  EXPECT_EQ(qv::IDToHexText(id), "0123456789ABCDEFFEDCBA9876543210");
}

TEST(TypedValues, ConvertingFromTextReplacesTheValue) {
  CTTPtr<CDaUTF8String> string = NewDaUTF8String("abc");
  EXPECT_EQ(string->GetText(), "abc");
  // Converting replaces the old text, whereas SetHwBuf would append. "A" leaves "4100", with
  // nothing of "abc".
  EXPECT_EQ(string->ConvertFromUnicodeString("A"), 1);
  EXPECT_EQ(ViewHex(string.Peek()), "4100");
  EXPECT_EQ(string->ConvertFromUnicodeString(""), 1);
  // An empty text leaves no bytes at all, not even a terminator.
  EXPECT_EQ(string->GetHwBufSize(), 0u);
  EXPECT_EQ(string->GetText(), "");
}

TEST(TypedValues, UnregisteringFreesTheBlock) {
  CTTPtr<CTypeBytebuf> bytes(Bytebuf({1, 2}));
  CTTPtr<CDaUTF8String> text = NewDaUTF8String("x");
  // The pointers still hold both objects, so their sizes can be read after unregistering has
  // emptied them.
  bytes->UnregisterObjectID();
  text->UnregisterObjectID();
  EXPECT_EQ(bytes->GetHwBufSize(), 0u);
  EXPECT_EQ(text->GetHwBufSize(), 0u);
}
