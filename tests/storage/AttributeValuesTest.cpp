/*
 * Checks the values behind the storage attributes: numbers, file times, strings, blobs, IDs and
 * held interfaces. The tests make attributes through small helpers, then compare, assign, clone
 * and convert them through the interfaces that each kind answers. Much of the behaviour follows
 * from those interfaces: a file time also passes as a number, and a string also shows itself as a
 * blob of UTF-16 units, while the reverse does not hold. The tests share no state, so they can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/StorageTestSupport.h"
#include "platform/FileTime.h"

namespace qv {
namespace {

using test::NewBlob;
using test::NewFileTime;
using test::NewID;
using test::NewNumber;
using test::NewString;

// Brings a value of any kind down to the common interface, so that one table can hold numbers,
// strings, blobs and IDs side by side.
ComPtr<ISyncAttribute> Attribute(IComUnknown* value) { return QueryAs<ISyncAttribute>(value); }

// One row of the table below. The order counts only where the result is S_OK; for refused pairs it
// is a filler that the loop never reads.
struct Comparison {
  const char* what;
  ComPtr<ISyncAttribute> self, other;
  HRESULT result;
  int32_t order;
};

TEST(AttributeValues, CompareAcrossKinds) {
  // The second word of one (9) is greater than that of two (0), yet one must sort first. This
  // shows that the second word decides only when the first words are equal, as with two and
  // twoMore.
  const CID one = CID::FromWords(1, 9), two = CID::FromWords(2, 0), twoMore = CID::FromWords(2, 1);
  ComPtr<ISyncInterfaceAttribute> holder;
  {
    ISyncInterfaceAttribute* created = nullptr;
    ASSERT_EQ(CreateInterfaceAttribute(&created), S_OK);
    holder = ComPtr<ISyncInterfaceAttribute>(created);
  }
  // Whether a pair can be compared depends on the interfaces of the right-hand value, so swapping
  // the sides may change the result: a blob accepts a string, but a string refuses a blob. Blobs
  // of different lengths give 1 in both directions, so a caller learns there that they differ, not
  // which comes first.
  const Comparison cases[] = {
      {"numbers, unsigned", Attribute(NewNumber(~0ull).Get()), Attribute(NewNumber(1).Get()), S_OK,
       1},
      {"number below", Attribute(NewNumber(1).Get()), Attribute(NewNumber(2).Get()), S_OK, -1},
      {"number with a file time", Attribute(NewNumber(7).Get()), Attribute(NewFileTime(7).Get()),
       S_OK, 0},
      {"file time with a number", Attribute(NewFileTime(7).Get()), Attribute(NewNumber(7).Get()),
       S_OK, 0},
      {"file times, unsigned", Attribute(NewFileTime(~0ull).Get()), Attribute(NewFileTime(0).Get()),
       S_OK, 1},
      {"number with a string", Attribute(NewNumber(7).Get()), Attribute(NewString("7").Get()),
       E_NOINTERFACE, 0},
      {"IDs by their first half", Attribute(NewID(one).Get()), Attribute(NewID(two).Get()), S_OK,
       -1},
      {"IDs by their second half", Attribute(NewID(twoMore).Get()), Attribute(NewID(two).Get()),
       S_OK, 1},
      {"ID with a number", Attribute(NewID(one).Get()), Attribute(NewNumber(1).Get()),
       E_NOINTERFACE, 0},
      {"letter case counts", Attribute(NewString("ABC").Get()), Attribute(NewString("abc").Get()),
       S_OK, -1},
      {"equal strings", Attribute(NewString("abc").Get()), Attribute(NewString("abc").Get()), S_OK,
       0},
      {"prefix first", Attribute(NewString("ab").Get()), Attribute(NewString("abc").Get()), S_OK,
       -1},
      // UTF-16 units: a supplementary character (lead surrogate D83D) comes
      // before U+FF01, though its code point is greater.
      {"by UTF-16 units", Attribute(NewString("\xF0\x9F\x98\x80").Get()),
       Attribute(NewString("\xEF\xBC\x81").Get()), S_OK, -1},
      {"string with a blob", Attribute(NewString("a").Get()), Attribute(NewBlob({'a', 0}).Get()),
       E_NOINTERFACE, 0},
      {"blobs byte by byte", Attribute(NewBlob({1, 2}).Get()), Attribute(NewBlob({1, 3}).Get()),
       S_OK, -1},
      {"equal blobs", Attribute(NewBlob({1, 2}).Get()), Attribute(NewBlob({1, 2}).Get()), S_OK, 0},
      {"shorter blob", Attribute(NewBlob({1}).Get()), Attribute(NewBlob({1, 2}).Get()), S_OK, 1},
      {"longer blob", Attribute(NewBlob({1, 2}).Get()), Attribute(NewBlob({1}).Get()), S_OK, 1},
      // A string's blob view is its UTF-16LE units.
      {"blob with a string", Attribute(NewBlob({'a', 0}).Get()), Attribute(NewString("a").Get()),
       S_OK, 0},
      {"interface values", Attribute(holder.Get()), Attribute(holder.Get()), E_NOINTERFACE, 0},
      {"with nothing", Attribute(NewNumber(1).Get()), nullptr, E_NOINTERFACE, 0},
  };
  for (const Comparison& c : cases) {
    SCOPED_TRACE(c.what);
    // No row expects 99, so a Compare that answers S_OK without writing the order fails the check.
    int32_t order = 99;
    EXPECT_EQ(c.self->Compare(c.other.Get(), &order), c.result);
    if (c.result == S_OK) {
      EXPECT_EQ(order, c.order);
    }
  }
}

TEST(AttributeValues, AssignFromTakesTheValueNotTheId) {
  const auto time = NewFileTime(5, CID("m_Time"));
  // A plain number does not answer the file time interface, as the last test shows, so this works
  // only because a file time accepts any source that is a number.
  EXPECT_EQ(time->AssignFrom(NewNumber(42, CID("m_Count")).Get()), S_OK);
  uint64_t value = 0;
  time->Get(&value);
  EXPECT_EQ(value, 42u);
  CID id;
  time->GetAttrubuteID(&id);
  EXPECT_EQ(id, CID("m_Time"));

  const auto number = NewNumber(1);
  EXPECT_EQ(number->AssignFrom(NewFileTime(77).Get()), S_OK);
  number->Get(&value);
  EXPECT_EQ(value, 77u);
  // The text "8" is not parsed into a number. A refused source must leave the old value, 77, in
  // place.
  EXPECT_EQ(number->AssignFrom(NewString("8").Get()), E_NOINTERFACE);
  number->Get(&value);
  EXPECT_EQ(value, 77u);  // unchanged

  const auto string = NewString("old");
  EXPECT_EQ(string->AssignFrom(NewString("new").Get()), S_OK);
  EXPECT_EQ(test::TextOf(string.Get()), "new");
  // Assigning a string to itself must keep the text. An implementation that dropped its old text
  // before reading the source would end up empty here.
  EXPECT_EQ(string->AssignFrom(string.Get()), S_OK);  // from itself
  EXPECT_EQ(test::TextOf(string.Get()), "new");
  // The opposite of the blob case below: a blob's bytes are not taken as text, even when they
  // would form valid UTF-16.
  EXPECT_EQ(string->AssignFrom(NewBlob({'x', 0}).Get()), E_NOINTERFACE);

  // A blob takes the bytes of any blob, a string's UTF-16 units included.
  const auto blob = NewBlob({9});
  EXPECT_EQ(blob->AssignFrom(NewString("hi").Get()), S_OK);
  const uint8_t* bytes = nullptr;
  uint64_t length = 0;
  blob->Get(&bytes, &length);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length), (std::vector<uint8_t>{'h', 0, 'i', 0}));
  // Self-assignment again, this time for bytes that the blob itself owns: the four bytes of "hi"
  // must still be there afterwards.
  EXPECT_EQ(blob->AssignFrom(blob.Get()), S_OK);
  blob->GetLength(&length);
  EXPECT_EQ(length, 4u);

  const auto identifier = NewID(CID::FromWords(3, 4));
  EXPECT_EQ(identifier->AssignFrom(NewID(CID::FromWords(5, 6)).Get()), S_OK);
  CID read;
  identifier->Get(&read);
  EXPECT_EQ(read, CID::FromWords(5, 6));
}

TEST(AttributeValues, ClonesKeepKindIdAndValue) {
  const auto string = NewString("name", CID("m_Name"));
  ISyncAttribute* clone = nullptr;
  ASSERT_EQ(string->Clone(&clone), S_OK);
  // Clone hands its caller a reference, which Adopt takes over. The raw pointer stays usable below
  // because held lives to the end of the test.
  const auto held = ComPtr<ISyncAttribute>::Adopt(clone);
  EXPECT_EQ(test::TextOf(clone), "name");
  // Changing the source after cloning shows that the clone has its own copy of the text and does
  // not share it.
  string->SetText("changed");
  EXPECT_EQ(test::TextOf(clone), "name");
  CID id;
  clone->GetAttrubuteID(&id);
  EXPECT_EQ(id, CID("m_Name"));
  EXPECT_TRUE(QueryAs<ISyncBlobAttribute>(clone));

  const auto time = NewFileTime(12);
  ASSERT_EQ(time->Clone(&clone), S_OK);
  // The adopted pointer is a temporary that goes at the end of this statement. From then on the
  // reference taken by QueryAs keeps the clone alive.
  const auto timeClone = QueryAs<ISyncFileTimeAttribute>(ComPtr<ISyncAttribute>::Adopt(clone));
  ASSERT_TRUE(timeClone);
  uint64_t value = 0;
  timeClone->Get(&value);
  EXPECT_EQ(value, 12u);
}

TEST(AttributeValues, NewValuesHoldNoIdAndFileTimesStartNow) {
  const auto number = NewNumber(0);
  CID id;
  number->GetAttrubuteID(&id);
  EXPECT_TRUE(id.IsNull());

  // The clock is read before and after the creation, so the starting value can be checked as lying
  // between the two readings without knowing the time itself.
  const uint64_t before = CurrentFileTime();
  ISyncFileTimeAttribute* created = nullptr;
  ASSERT_EQ(CreateFileTimeAttribute(&created), S_OK);
  const ComPtr<ISyncFileTimeAttribute> time(created);
  uint64_t value = 0, now = 0;
  time->Get(&value);
  EXPECT_GE(value, before);
  EXPECT_LE(value, CurrentFileTime());
  time->Set(5);
  time->GetCurrentFileTime(&now);
  EXPECT_GE(now, before);
  time->Get(&value);
  EXPECT_EQ(value, 5u);  // the current time leaves the value alone

  // A missing out pointer is refused with E_POINTER by the create functions, the map and the list
  // included.
  EXPECT_EQ(CreateNumberAttribute(nullptr), E_POINTER);
  EXPECT_EQ(CreateStringAttribute(nullptr), E_POINTER);
  EXPECT_EQ(CreateAttributeMap(nullptr), E_POINTER);
  EXPECT_EQ(CreateObjectList(nullptr), E_POINTER);
}

TEST(AttributeValues, TheTimeSlotsOfAFileTime) {
  const auto time = NewFileTime(0);
  uint64_t value = 0;
  // One hour is 36,000,000,000 units of 100 ns. Minus one hour wraps round to 2^64 -
  // 36,000,000,000, which is the hexadecimal value below.
  time->SetHours(-1);
  time->Get(&value);
  EXPECT_EQ(value, 0xFFFFFFF79E3B9800ull);
  time->GetHours(&value);
  // The getter does not give back the -1 that was set: the wrapped value is divided as an unsigned
  // number, and 2^64 / 36,000,000,000 - 1 is about 512,409,556.6, cut to 512,409,556.
  EXPECT_EQ(value, 512409556u);  // divided unsigned

  // Pairs a setter with its getter through member pointers, so that one loop covers the four
  // units. The unit is the number of 100 ns steps, for instance 10,000 for a millisecond.
  struct {
    HRESULT (ISyncFileTimeAttribute::*set)(int32_t);
    HRESULT (ISyncFileTimeAttribute::*get)(uint64_t*);
    uint64_t unit;
  } const units[] = {
      {&ISyncFileTimeAttribute::SetHours, &ISyncFileTimeAttribute::GetHours, 36'000'000'000},
      {&ISyncFileTimeAttribute::SetMinutes, &ISyncFileTimeAttribute::GetMinutes, 600'000'000},
      {&ISyncFileTimeAttribute::SetSeconds, &ISyncFileTimeAttribute::GetSeconds, 10'000'000},
      {&ISyncFileTimeAttribute::SetMilliseconds, &ISyncFileTimeAttribute::GetMilliseconds, 10'000},
  };
  for (const auto& unit : units) {
    ((*time.Get()).*unit.set)(3);
    // From the second round on, the object still holds a value from the round before. Reading
    // exactly three units shows that a setter replaces the whole time and does not add to it.
    time->Get(&value);
    EXPECT_EQ(value, 3 * unit.unit);
    // The greatest value that still counts as seven units. For milliseconds it is 79,999, and
    // 79,999 / 10,000 gives 7, so the getters cut off and do not round.
    time->Set(7 * unit.unit + unit.unit - 1);
    ((*time.Get()).*unit.get)(&value);
    EXPECT_EQ(value, 7u);
  }

  const auto a = NewFileTime(10), b = NewFileTime(3);
  a->Subtract(b.Get());
  a->Get(&value);
  EXPECT_EQ(value, 7u);
  // 3 - 5 wraps to 2^64 - 2. Adding 3 to that wraps back to 1, so a passing underflow does no harm
  // to the final sum.
  b->Subtract(NewFileTime(5).Get());
  b->Get(&value);
  EXPECT_EQ(value, ~0ull - 1);  // modulo 2^64
  b->Add(NewFileTime(3).Get());
  b->Get(&value);
  EXPECT_EQ(value, 1u);
  int32_t order = 0;
  EXPECT_EQ(a->CompareTime(b.Get(), &order), S_OK);
  EXPECT_EQ(order, 1);
}

TEST(AttributeValues, StringsAsIdentifiers) {
  // An identifier is 32 hexadecimal digits: the first 16 make word 0 and the last 16 make word 1,
  // here 1 and 0xA, which is 10.
  const auto string = NewString("0000000000000001000000000000000A");
  CID id;
  ASSERT_EQ(string->GetAsID(&id), S_OK);
  EXPECT_EQ(id.Word(0), 1u);
  EXPECT_EQ(id.Word(1), 10u);

  const char* const refused[] = {
      "000000000000000100000000000000A",    // 31 digits
      "0000000000000001000000000000000A0",  // 33
      "000000000000000100000000000000G0",   // no digit
      "",
  };
  for (const char* text : refused) {
    string->SetText(text);
    EXPECT_EQ(string->GetAsID(&id), E_FAIL) << text;
  }
  string->SetFromID(NullCID);
  EXPECT_EQ(string->GetAsID(&id), E_FAIL);  // the null key is no identifier

  string->SetFromID(CID::FromWords(0xABCDEF, 1));
  // SetFromID writes each word in upper case and pads it with zeros to 16 digits, so 0xABCDEF
  // becomes 0000000000ABCDEF and the text can be read back by GetAsID.
  EXPECT_EQ(test::TextOf(string.Get()), "0000000000ABCDEF0000000000000001");
  ASSERT_EQ(string->GetAsID(&id), S_OK);
  EXPECT_EQ(id, CID::FromWords(0xABCDEF, 1));
}

TEST(AttributeValues, StringLengthsAreUtf16Bytes) {
  const auto string = NewString("a\xC3\xA4\xF0\x9F\x98\x80");  // a, ä, an emoji
  uint64_t length = 0;
  string->GetByteLength(&length);
  EXPECT_EQ(length, 8u);  // 1 + 1 + 2 units
  const char* text = nullptr;
  // The text comes back as UTF-8, but the length counts UTF-16 bytes. Here the text has 1 + 2 + 4
  // = 7 bytes and the length is 8, so the length must not be used to walk the text.
  string->GetBuffer(&text, &length);
  EXPECT_STREQ(text, "a\xC3\xA4\xF0\x9F\x98\x80");
  EXPECT_EQ(length, 8u);
  const auto blob = QueryAs<ISyncBlobAttribute>(string);
  ASSERT_TRUE(blob);
  const uint8_t* bytes = nullptr;
  blob->Get(&bytes, &length);
  // The emoji is the surrogate pair D83D DE00. With the low byte of each unit first, it becomes 3D
  // D8 00 DE.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + length),
            (std::vector<uint8_t>{'a', 0, 0xE4, 0, 0x3D, 0xD8, 0x00, 0xDE}));

  // The blob view also sets the text, up to its first zero unit.
  const uint8_t units[] = {'o', 0, 'k', 0, 0, 0, 'x', 0};
  EXPECT_EQ(blob->Set(units, sizeof units), S_OK);
  EXPECT_EQ(test::TextOf(string.Get()), "ok");
  string->Clear();
  EXPECT_EQ(test::TextOf(string.Get()), "");
  // An empty string shows itself as a null pointer with length 0, not as a pointer to a
  // terminating zero, so readers of the view have to allow for null.
  blob->Get(&bytes, &length);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
}

TEST(AttributeValues, SettersAtTheirLimits) {
  const auto string = NewString("before");
  EXPECT_EQ(string->SetBuffer("abc", 2), S_OK);  // the length only has to be non-zero
  EXPECT_EQ(test::TextOf(string.Get()), "abc");
  // Unlike SetText below, which takes null as a wish for an empty text, SetBuffer refuses a zero
  // length and a null pointer and keeps the text it had.
  EXPECT_EQ(string->SetBuffer("xyz", 0), E_FAIL);
  EXPECT_EQ(string->SetBuffer(nullptr, 4), E_FAIL);
  EXPECT_EQ(test::TextOf(string.Get()), "abc");
  EXPECT_EQ(string->SetText(nullptr), S_OK);
  EXPECT_EQ(test::TextOf(string.Get()), "");

  const auto blob = NewBlob({1, 2, 3});
  uint64_t length = 0;
  const uint8_t byte = 7;
  // The kept column is the length after the call. The source is a single byte, so the 0x80000000
  // row can pass only if the size is refused before anything is read. That row also shows that a
  // failed Set does not keep the old bytes.
  struct {
    const uint8_t* bytes;
    uint64_t length;
    HRESULT result;
    uint64_t kept;
  } const cases[] = {
      {&byte, 1, S_OK, 1},
      {nullptr, 5, S_OK, 0},
      {&byte, 0, S_OK, 0},
      {&byte, 0x80000000ull, E_NOT_ENOUGH_MEMORY, 0},
  };
  for (const auto& c : cases) {
    // Puts one byte in before each row, so that a kept length of 0 proves that the call itself
    // emptied the blob.
    blob->Set(&byte, 1);
    EXPECT_EQ(blob->Set(c.bytes, c.length), c.result) << c.length;
    blob->GetLength(&length);
    EXPECT_EQ(length, c.kept);
  }
  blob->Set(&byte, 1);
  blob->Clear();
  blob->GetLength(&length);
  EXPECT_EQ(length, 0u);
}

TEST(AttributeValues, AnInterfaceValueHoldsItsFirstObject) {
  ISyncInterfaceAttribute* created = nullptr;
  ASSERT_EQ(CreateInterfaceAttribute(&created, CID("m_Held")), S_OK);
  const ComPtr<ISyncInterfaceAttribute> holder(created);
  void* found = nullptr;
  // A holder without an object answers like an object that lacks the interface, so a caller cannot
  // tell the two apart by the result.
  EXPECT_EQ(holder->QueryObject(IID_ISyncNumberAttribute, &found), E_NOINTERFACE);

  const auto first = NewNumber(1), second = NewNumber(2);
  holder->HoldObject(first.Get());
  holder->HoldObject(second.Get());  // changes nothing
  ASSERT_EQ(holder->QueryObject(IID_ISyncNumberAttribute, &found), S_OK);
  const auto number =
      ComPtr<ISyncNumberAttribute>::Adopt(static_cast<ISyncNumberAttribute*>(found));
  EXPECT_EQ(number, first);

  ISyncAttribute* clone = nullptr;
  ASSERT_EQ(holder->Clone(&clone), S_OK);
  const auto cloned = QueryAs<ISyncInterfaceAttribute>(ComPtr<ISyncAttribute>::Adopt(clone));
  ASSERT_EQ(cloned->QueryObject(IID_ISyncNumberAttribute, &found), S_OK);
  // The clone of a holder points to the same object as the original. It does not clone what it
  // holds, unlike the string above, whose text is copied.
  EXPECT_EQ(ComPtr<ISyncNumberAttribute>::Adopt(static_cast<ISyncNumberAttribute*>(found)), first);
  EXPECT_EQ(holder->AssignFrom(cloned.Get()), E_NOINTERFACE);
}

TEST(AttributeValues, EachKindAnswersItsInterfaces) {
  const auto time = NewFileTime(1);
  EXPECT_TRUE(QueryAs<ISyncNumberAttribute>(time));
  EXPECT_TRUE(QueryAs<ISyncAttribute>(time));
  EXPECT_TRUE(QueryAs<IComUnknown>(time));
  EXPECT_FALSE(QueryAs<ISyncStringAttribute>(time));
  const auto number = NewNumber(1);
  // A file time is a number, but a number is no file time. Code that must tell the two apart has
  // to ask for the file time interface first.
  EXPECT_FALSE(QueryAs<ISyncFileTimeAttribute>(number));
  const auto string = NewString("x");
  // One identity, whichever interface is asked.
  EXPECT_EQ(QueryAs<IComUnknown>(QueryAs<ISyncBlobAttribute>(string)),
            QueryAs<IComUnknown>(string));
  EXPECT_FALSE(QueryAs<ISyncBlobAttribute>(number));
  EXPECT_FALSE(QueryAs<ISyncStringAttribute>(NewBlob({1})));
}

}  // namespace
}  // namespace qv
