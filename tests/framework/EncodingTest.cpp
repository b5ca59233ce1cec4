/*
 * Tests the byte and text encodings: Base64 in two alphabets, percent escaping, and conversion
 * between the internal string form and UTF-8. Two helpers wrap the raw buffer calls of Base64 and
 * check the terminating zero on each use, so the tests can compare plain strings. The UTF-8 tests
 * run one shared set of well-formed and malformed samples in both directions. Lengths are given
 * explicitly wherever a sample contains a zero byte, because a literal would otherwise be cut
 * there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/values/Encoding.h"

namespace {

std::string Encode(const qv::Base64Alphabet& alphabet, const std::string& bytes) {
  // Room for the padded text and its zero: 4 bytes give 16 / 3 + 5 = 10 places, and 8 characters
  // plus the zero need 9. The '#' filling makes sure that a zero found later was written by the
  // encoder.
  std::vector<char> target(bytes.size() * 4 / 3 + 5, '#');
  const size_t written =
      Base64EncodeWithAlphabet(alphabet, bytes.data(), bytes.size(), target.data());
  EXPECT_EQ(target[written], '\0');
  EXPECT_EQ(std::strlen(target.data()), written);
  return std::string(target.data(), written);
}

std::string Decode(const qv::Base64Alphabet& alphabet, const std::string& text) {
  // Filled with a non-zero byte so that the check below proves the decoder wrote a zero behind the
  // data. That zero isn't part of the returned length.
  std::vector<uint8_t> target(text.size() * 3 / 4 + 5, 0xEE);
  const size_t written = qv::Base64DecodeWithAlphabet(alphabet, text, target.data());
  EXPECT_EQ(target[written], 0);
  return std::string(target.begin(), target.begin() + written);
}

struct Base64Case {
  std::string bytes;
  std::string standard;
  std::string dotSlash;
};

// Covers each remainder of the length by 3, which decides the padding. For "f" the bits 01100110
// split into 011001 and 100000, that is 25 and 32: "Zg" in one alphabet and "Xe" in the other,
// then "==". The bytes FB FF BF give the indexes 62, 63, 62, 63, the two places where the standard
// alphabet has "+" and "/".
const Base64Case kBase64Cases[] = {
    {"", "", ""},
    {"f", "Zg==", "Xe=="},
    {"fo", "Zm8=", "Xk6="},
    {"foo", "Zm9v", "Xk7t"},
    {"foob", "Zm9vYg==", "Xk7tWe=="},
    {"fooba", "Zm9vYmE=", "Xk7tWkC="},
    {"foobar", "Zm9vYmFy", "Xk7tWkDw"},
    {"\xFB\xFF\xBF", "+/+/", "8989"},
    {std::string(3, '\0'), "AAAA", "...."},
    {"\xFF", "/w==", "9u=="},
};

TEST(Base64, EncodesInBothAlphabets) {
  for (const auto& c : kBase64Cases) {
    EXPECT_EQ(Encode(qv::kBase64Standard, c.bytes), c.standard);
    EXPECT_EQ(Encode(qv::kBase64DotSlash, c.bytes), c.dotSlash);
    // The allocating form uses the standard alphabet; the returned pointer owns the text.
    const auto allocated = Base64Encode(c.bytes.data(), c.bytes.size());
    ASSERT_TRUE(allocated);
    EXPECT_STREQ(allocated.get(), c.standard.c_str());
  }
}

TEST(Base64, DecodesInBothAlphabetsUpToThePadding) {
  for (const auto& c : kBase64Cases) {
    EXPECT_EQ(Decode(qv::kBase64Standard, c.standard), c.bytes) << c.standard;
    EXPECT_EQ(Decode(qv::kBase64DotSlash, c.dotSlash), c.bytes) << c.dotSlash;
  }
}

TEST(Base64, RoundTripsEveryByteAtEveryLength) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += char(255 - i);
  // The upper bound is included, so the lengths run from 0 to 256 and the last one holds each byte
  // value once.
  for (size_t length = 0; length <= bytes.size(); ++length) {
    const std::string part = bytes.substr(0, length);
    for (const auto* alphabet : {&qv::kBase64Standard, &qv::kBase64DotSlash})
      EXPECT_EQ(Decode(*alphabet, Encode(*alphabet, part)), part) << length;
  }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
  // Each character carries 6 bits. A rest of one character has too few for a byte, two give 12
  // bits and so one byte, three give 18 bits and so two bytes. Input that stops early is not an
  // error: what was complete up to that point is returned.
  const struct {
    const qv::Base64Alphabet* alphabet;
    std::string text;
    std::string bytes;
  } cases[] = {
      {&qv::kBase64Standard, "Zm9v=Ym9v", "foo"},
      {&qv::kBase64Standard, "Zm9vYmFy Zm9v", "foobar"},
      {&qv::kBase64Standard, "Zm9vY\xC3\xA9", "foo"},  // a byte above 7F
      {&qv::kBase64Standard, std::string("Zm\0v", 4), "f"},
      {&qv::kBase64Standard, "Zm9vY", "foo"},    // one character: no byte
      {&qv::kBase64Standard, "Zm9vYm", "foob"},  // two: one byte
      {&qv::kBase64Standard, "Zm9vYmF",
       "foob"
       "a"},                                           // three: two bytes
      {&qv::kBase64Standard, "Xk7t", "\x5E\x4E\xED"},  // "." and "/" are not standard
      {&qv::kBase64Standard, "Zm.v", "f"},
      {&qv::kBase64DotSlash, "Xk7t+Xk7t", "foo"},  // "+" is not in this alphabet
      {&qv::kBase64DotSlash, "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(*c.alphabet, c.text), c.bytes) << c.text;
}

TEST(UrlEncode, CopiesUnreservedCharactersAndEscapesEveryOtherByte) {
  // Escaping works byte by byte with upper-case hex digits, so one character of several bytes
  // turns into several escapes. A space becomes "%20" and not "+", and "%" is escaped too, so
  // encoding a text twice changes it again.
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"\xE9", "%E9"},
      {"caf\xC3\xA9 menu.txt", "caf%C3%A9%20menu.txt"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {"a/b?c=d&e+f%g#h", "a%2Fb%3Fc%3Dd%26e%2Bf%25g%23h"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F\xFF", "%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

struct Utf8Case {
  std::string in;
  std::string out;
};

// Well-formed text is kept as it is, whatever plane its characters are in.
const Utf8Case kWellFormed[] = {
    {"", ""},
    {"plain.txt", "plain.txt"},
    {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                    // below 800
    {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},                          // above 7FF: three bytes
    {"photo \xF0\x9F\x98\x80.jpg", "photo \xF0\x9F\x98\x80.jpg"},  // emoji
    {"\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF", "\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF"},  // up to U+10FFFF
};

// Malformed input is mended with U+FFFD.
const Utf8Case kMalformed[] = {
    {"ab\xC3", "ab\xEF\xBF\xBD"},          // two-byte lead at the very end
    {"a\x80z", "a\xEF\xBF\xBDz"},          // stray continuation byte
    {"\xE2\x82", "\xEF\xBF\xBD"},          // truncated sequence
    {"\xC0\xAF", "\xEF\xBF\xBD"},          // overlong "/"
    {"\xED\xA0\xBD", "\xEF\xBF\xBD"},      // encoded lone surrogate
    {"\xF4\x90\x80\x80", "\xEF\xBF\xBD"},  // past U+10FFFF
    {"\xFF", "\xEF\xBF\xBD"},
};

// Joins both tables so that the two directions are held to the same expectations.
std::vector<Utf8Case> AllUtf8Cases() {
  std::vector<Utf8Case> all(std::begin(kWellFormed), std::end(kWellFormed));
  all.insert(all.end(), std::begin(kMalformed), std::end(kMalformed));
  return all;
}

TEST(Utf8, CStringToUtf8KeepsWellFormedTextAndMendsTheRest) {
  for (const auto& c : AllUtf8Cases()) {
    std::string target = "old";
    // The result counts the bytes written plus the terminating zero: "ab" with a cut-off lead byte
    // is mended to 5 bytes and gives 6. The old content of the target must be gone.
    EXPECT_EQ(CStringToUtf8(c.in, target), c.out.size() + 1) << c.in;
    EXPECT_EQ(target, c.out) << c.in;
  }
}

TEST(Utf8, Utf8ToCStringKeepsWellFormedTextAndMendsTheRest) {
  for (const auto& c : AllUtf8Cases()) {
    std::string target = "old";
    // Unlike the other direction, this one answers with the size of the input, 3 for that same
    // sample, even where mending made the text longer.
    EXPECT_EQ(Utf8ToCString(c.in, target), c.in.size()) << c.in;
    EXPECT_EQ(target, c.out) << c.in;
  }
}

TEST(Utf8, BothDirectionsEndAtTheFirstZero) {
  // Ten bytes: "a", four for the emoji, the zero, and "rest". The first call counts its 5 bytes of
  // output plus a zero, the second the whole input, including what lies behind the zero.
  const std::string text("a\xF0\x9F\x98\x80\0rest", 10);
  std::string target;
  EXPECT_EQ(CStringToUtf8(text, target), 6u);
  EXPECT_EQ(target, "a\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToCString(text, target), 10u);
  EXPECT_EQ(target, "a\xF0\x9F\x98\x80");
  // Plain ASCII ends there too, whatever follows the zero.
  EXPECT_EQ(Utf8ToCString(std::string("ab\0\xFF", 4), target), 4u);
  // The FF byte behind the zero leaves no U+FFFD, so mending ends at the zero as well.
  EXPECT_EQ(target, "ab");
}

TEST(Utf8, RoundTripsKeepTextOutsideTheBasicPlane) {
  for (const auto& c : kWellFormed) {
    std::string wire;
    std::string back;
    CStringToUtf8(c.in, wire);
    Utf8ToCString(wire, back);
    EXPECT_EQ(back, c.in);
    const std::string encoded = Encode(qv::kBase64DotSlash, wire);
    // Well-formed text has the same bytes in both forms, so the decoded bytes can be compared with
    // the input directly.
    EXPECT_EQ(Decode(qv::kBase64DotSlash, encoded), c.in);
  }
}

}  // namespace
