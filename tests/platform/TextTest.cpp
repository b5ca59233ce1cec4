/*
 * Checks the text helpers with literal byte strings: escaping for display, conversion between
 * UTF-8 and UTF-16, and lengths and cuts counted in UTF-16 units. Malformed input is part of most
 * tests, as the helpers must answer it with escapes or replacement characters.
 */
#include <gtest/gtest.h>

#include "platform/Text.h"

namespace qv {

TEST(Text, PrintableTextEscapesBadBytesAndControlCharactersOnly) {
  const struct {
    const char* text;
    const char* printable;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"caf\xc3\xa9\xfe!", "caf\xc3\xa9\\xFE!"},
      {"ctl_\x19.txt", "ctl_\\x19.txt"},
      {"evil\n[2024-01-01 00:00] Forged line", "evil\\x0A[2024-01-01 00:00] Forged line"},
      {"cr\r tab\t del\x7f", "cr\\x0D tab\\x09 del\\x7F"},
      {"next line \xc2\x85 csi \xc2\x9b", "next line \\xC2\\x85 csi \\xC2\\x9B"},
      {"nbsp \xc2\xa0 ok, \xef\xbf\xbd too", "nbsp \xc2\xa0 ok, \xef\xbf\xbd too"},
      {"\xe2\x82", "\\xE2\\x82"},
      {"emoji \xf0\x9f\x93\x81", "emoji \xf0\x9f\x93\x81"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printable) << c.text;
  // The length is given explicitly because a plain C string would end before the NUL.
  EXPECT_EQ(PrintableText(std::string_view("nul\0", 4)), "nul\\x00");
}

TEST(Text, RoundTripsTextOutsideTheBasicPlane) {
  const std::string emoji = "photo \xF0\x9F\x98\x80.jpg";
  const std::u16string wide = Utf8ToUtf16(emoji);
  // Six units for "photo ", two for the surrogate pair and four for ".jpg" make 12.
  EXPECT_EQ(wide.size(), 12u);
  EXPECT_EQ(wide[6], 0xD83D);
  EXPECT_EQ(wide[7], 0xDE00);
  EXPECT_EQ(Utf16ToUtf8(wide), emoji);
  EXPECT_EQ(Utf16Length(emoji), 12u);
}

// The length in UTF-16 units is that of the converted text, wherever the
// characters beyond ASCII and the malformed bytes sit among plain runs.
TEST(Text, Utf16LengthIsTheLengthOfTheConvertedText) {
  const std::string plain = "abcdefghijklmnopq";
  const std::string others[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xE2\x82"};
  // The odd character starts at each offset from 0 to 17, with plain runs of several lengths after
  // it.
  for (size_t before = 0; before <= plain.size(); ++before)
    for (const std::string& other : others)
      for (const size_t after : {size_t(0), size_t(3), size_t(8), size_t(9)}) {
        const std::string text = plain.substr(0, before) + other + plain.substr(0, after);
        EXPECT_EQ(Utf16Length(text), Utf8ToUtf16(text).size()) << before << " " << after;
      }
  EXPECT_EQ(Utf16Length(plain), plain.size());
  EXPECT_EQ(Utf16Length(""), 0u);
}

TEST(Text, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\x80z", "a\xEF\xBF\xBDz"},      // stray continuation byte
      {"a\xE2\x82", "a\xEF\xBF\xBD"},    // truncated sequence
      {"\xC0\xAF", "\xEF\xBF\xBD"},      // overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},  // encoded surrogate
  };
  // Each malformed sequence here collapses into a single U+FFFD, even the three-byte encoded
  // surrogate.
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.in)), c.out) << c.in;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, CutsToUtf16UnitsWithoutSplittingACharacter) {
  // The literal is split because a hexadecimal escape takes in all hex digits that follow, so
  // "\x80c" would be read as one escape.
  const std::string emoji =
      "ab\xF0\x9F\x98\x80"
      "c";  // a, b, a surrogate pair, c
  struct Case {
    size_t units;
    std::string_view kept;
  } cases[] = {{0, ""}, {2, "ab"}, {3, "ab"}, {4, "ab\xF0\x9F\x98\x80"}, {5, emoji}, {9, emoji}};
  // A cut at 3 would fall between the two surrogates, so the whole emoji is dropped; 9 exceeds the
  // 5 units there are and keeps everything.
  for (const auto& c : cases) EXPECT_EQ(CutToUtf16Length(emoji, c.units), c.kept) << c.units;
  EXPECT_EQ(CutToUtf16Length("\xC3\xA9t\xC3\xA9", 2),
            "\xC3\xA9t");  // two-byte characters count once
}

}  // namespace qv
