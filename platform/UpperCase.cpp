/*
 * Decodes UTF-16 into code points, maps each one through the C library's case table and encodes
 * the result again. One code point gives exactly one, so a letter without a single-character
 * capital stays as it is.
 */
#include "platform/UpperCase.h"

#include <locale.h>
#include <wctype.h>


namespace qv {
namespace {

// C.UTF-8 carries the whole Unicode case table and never changes with the
// user's settings.
locale_t UnicodeLocale() {
  // Made once, on first use, and kept. Null when the system lacks this locale; the text then
  // passes unchanged.
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

std::u16string UpperCaseText(std::u16string_view text) {
  const locale_t locale = UnicodeLocale();
  std::u16string upper;
  upper.reserve(text.size());
  for (size_t at = 0; at < text.size(); ++at) {
    char32_t point = text[at];
    const bool pair = point >= 0xD800 && point < 0xDC00 && at + 1 < text.size() &&
                      text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000;
    // D801 DC28 becomes U+10428; ++at consumes the second half.
    if (pair) point = 0x10000 + ((point - 0xD800) << 10) + (text[++at] - 0xDC00);
    if (locale) point = static_cast<char32_t>(towupper_l(static_cast<wint_t>(point), locale));
    if (point >= 0x10000) {
      upper.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
      upper.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
      upper.push_back(static_cast<char16_t>(point));
    }
  }
  return upper;
}

}  // namespace qv
