#include <gtest/gtest.h>

#include "platform/Text.h"

namespace qv {

TEST(Text, RoundTripsTextOutsideTheBasicPlane) {
  const std::string emoji = "photo \xF0\x9F\x98\x80.jpg";
  const std::u16string wide = Utf8ToUtf16(emoji);
  EXPECT_EQ(wide.size(), 12u);
  EXPECT_EQ(wide[6], 0xD83D);
  EXPECT_EQ(wide[7], 0xDE00);
  EXPECT_EQ(Utf16ToUtf8(wide), emoji);
  EXPECT_EQ(Utf16Length(emoji), 12u);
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
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(c.in)), c.out) << c.in;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace qv
