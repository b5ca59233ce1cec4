/*
 * Decodes UTF-8 strictly, one code point at a time, and tests each against the ranges of XML 1.0.
 * Both public checks walk their text with the same decoder, which moves the position on only when
 * it succeeds. The text check steps over printable ASCII before it turns to the decoder, while the
 * name check decodes every character.
 */
#include "platform/XmlCharacters.h"

#include <cstdint>
#include <cstring>

#include "platform/Format.h"

namespace qv {
namespace {

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past U+10FFFF.
bool NextCharacter(std::string_view text, size_t& at, char32_t& character) {
  const auto byte = [&](size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  size_t length;
  char32_t smallest;
  if (lead < 0x80) {
    character = lead;
    ++at;
    return true;
  }
  // C0 and C1 could begin only overlong forms, so two-byte leads start at C2. The lead's low bits
  // come first and each later byte adds six: E2 82 AC goes 0x2, 0x82, 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, smallest = 0x80, character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, smallest = 0x800, character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, smallest = 0x10000, character = lead & 0x07;
  } else {
    return false;
  }
  // Needs `at` below the size, as both callers' loops ensure; otherwise the subtraction would
  // wrap.
  if (text.size() - at < length) return false;
  for (size_t index = at + 1; index < at + length; ++index) {
    if ((byte(index) & 0xC0) != 0x80) return false;
    character = (character << 6) | (byte(index) & 0x3F);
  }
  // The lead alone does not rule these out: E0 80 80 decodes to 0, ED A0 80 to 0xD800 and F4 90 80
  // 80 to 0x110000.
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
    return false;
  at += length;
  return true;
}

bool IsXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The colon is left out here and below, so "a:b" is no name.
bool IsNameStartCharacter(char32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
         (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
         (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCharacter(char32_t c) {
  return IsNameStartCharacter(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether the eight bytes at `at` are all printable ASCII (0x20 to 0x7F): a
// byte below 0x20 is one that adding 0x60 leaves without its top bit, and a
// byte from 0x80 on has it already.
bool PlainWord(std::string_view text, size_t at) {
  constexpr uint64_t kTopBits = 0x8080808080808080ull;
  uint64_t word;
  std::memcpy(&word, text.data() + at, 8);
  // A carry into the next byte cannot spoil the answer: only a byte from 0x9F on can cause one,
  // and its own top bit already fails the word.
  return ((word | ~(word + 0x6060606060606060ull)) & kTopBits) == 0;
}

}  // namespace

std::string XmlCharacterProblem(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    // The common case first: a run of plain ASCII, a word at a time.
    if (at + 8 <= text.size() && PlainWord(text, at)) {
      at += 8;
      continue;
    }
    // Takes the last few bytes and the ASCII around other characters; tabs and line ends go on to
    // the decoder.
    if (static_cast<unsigned char>(text[at]) >= 0x20 &&
        static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t start = at;
    char32_t character;
    if (!NextCharacter(text, at, character))
      return Format("the text is not valid UTF-8 (byte %zu)", start);
    if (!IsXmlCharacter(character))
      return Format("U+%04X (byte %zu) is not an XML 1.0 character", unsigned(character), start);
  }
  return {};
}

bool IsXmlName(std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    // Noted before decoding, which moves `at`: "a-" passes, "-a" does not.
    const bool first = at == 0;
    char32_t character;
    if (!NextCharacter(name, at, character)) return false;
    if (!(first ? IsNameStartCharacter(character) : IsNameCharacter(character))) return false;
  }
  return !name.empty();
}

}  // namespace qv
