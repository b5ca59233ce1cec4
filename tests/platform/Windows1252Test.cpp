// Windows-1252 from UTF-8: its own characters keep their byte, every other one
// and every broken sequence becomes one "?".
#include <gtest/gtest.h>

#include "platform/Windows1252.h"

namespace qv {
namespace {

TEST(Windows1252, CharactersOfTheCodePageKeepTheirByteOthersBecomeAQuestionMark) {
  const struct {
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"a b/", "a b/"},
      {"\xC3\xA4", "\xE4"},                // ä
      {"\xE2\x82\xAC", "\x80"},            // €, in the 0x80 row of the code page
      {"\xC5\x93", "\x9C"},                // œ
      {"\xE4\xB8\xAD", "?"},               // 中
      {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // two CJK characters, one mark each
      {"a\x80z", "a?z"},                   // a stray continuation byte
      {"\xF0\x9F\x98\x80!", "?!"},         // an emoji, outside the code page
      {"x\xC3", "x?"},                     // cut short
      {"\xFF"
       "a",
       "?a"},  // no UTF-8 at all
      {"\xE2\x82"
       "b",
       "?b"},  // a broken sequence keeps what follows
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

}  // namespace
}  // namespace qv
