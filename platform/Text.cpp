/*
 * Converts between UTF-8 and UTF-16, counts, cuts and compares UTF-8 text by UTF-16 units, and
 * escapes what should not be shown raw. The walks over UTF-8 share one decoder that moves an index
 * past what it consumed, so they agree on where a character ends and what is malformed. Trimming
 * and lower-casing work on single bytes instead, which is sound because an ASCII byte never occurs
 * inside a multi-byte sequence. No function keeps state between calls.
 */
#include "platform/Text.h"

#include <cstdint>
#include <cstring>

namespace qv {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Eight bytes from `at` on, all of them ASCII.
bool AsciiWordAt(std::string_view text, size_t at) {
  // Fewer than eight bytes left is a plain "no", and the caller then goes on byte by byte.
  if (at + 8 > text.size()) return false;
  uint64_t word;
  // memcpy because `at` need not be aligned for a uint64_t. The mask tests the top bit of each
  // byte, so byte order does not matter.
  std::memcpy(&word, text.data() + at, 8);
  return (word & 0x8080808080808080ull) == 0;
}

// Decodes one code point at text[i], advancing i; malformed input gives U+FFFD
// and consumes the bytes that cannot start a valid sequence.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
  // Needs i < text.size(). At least this one byte is consumed whatever follows, so loops over the
  // decoder always end.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused below as overlong.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else
    return kReplacement;
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[i]);
    // The byte that breaks the sequence is not consumed: C3 41 gives U+FFFD and then "A".
    if ((next & 0xC0) != 0x80) return kReplacement;
    // E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC, the euro sign.
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit, four give two, and a malformed part
  // takes at least one byte for its one unit.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = DecodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten,
      // 0x200, give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a first guess, since one unit can take up to three bytes.
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
      ++i;
    } else {
      AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

// A malformed part comes back as EF BF BD and so differs from the input, while a U+FFFD really
// present in the text survives the round trip.
bool IsValidUtf8(std::string_view text) { return Utf16ToUtf8(Utf8ToUtf16(text)) == text; }

std::string PrintableText(std::string_view text) {
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7F; };
  size_t start = 0;
  while (start < text.size() && plain(static_cast<unsigned char>(text[start]))) ++start;
  if (start == text.size()) return std::string(text);
  std::string out(text.substr(0, start));
  const auto escape = [&out](std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  };
  for (size_t i = start; i < text.size();) {
    size_t next = i;
    const char32_t cp = DecodeUtf8(text, next);
    const std::string_view bytes = text.substr(i, next - i);
    // The decoder answers U+FFFD both for malformed input and for a real U+FFFD; only the bytes
    // tell them apart. After a malformed part one byte is escaped and decoding starts again at the
    // next, so a cut-off E2 82 becomes \xE2\x82.
    if (cp == kReplacement && bytes != "\xEF\xBF\xBD") {
      escape(text.substr(i, 1));  // a byte no valid sequence starts with
      ++i;
      continue;
    }
    // A control character is escaped with all its bytes: U+0085 is written \xC2\x85.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))
      escape(bytes);
    else
      out.append(bytes);
    i = next;
  }
  return out;
}

std::u16string Utf16FromLittleEndian(std::string_view bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return text;
}

int CompareUtf16Order(std::string_view left, std::string_view right) {
  // UTF-16 puts the supplementary planes (surrogates D800-DFFF) before
  // U+E000-U+FFFF; moving that range up makes code point order agree.
  const auto key = [](char32_t cp) { return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp; };
  size_t i = 0, j = 0;
  while (i < left.size() && j < right.size()) {
    // The key turns U+E000 into 0x20E000, above U+10FFFF, so U+1F600 sorts before U+FF01 as its
    // surrogates do. Malformed parts compare as U+FFFD.
    const char32_t a = key(DecodeUtf8(left, i)), b = key(DecodeUtf8(right, j));
    if (a != b) return a < b ? -1 : 1;
  }
  // One text is the start of the other here, and the longer one is the greater.
  return i < left.size() ? 1 : j < right.size() ? -1 : 0;
}

size_t Utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t i = 0; i < utf8.size();) {
    // Keys and names are as a rule plain ASCII: one unit a byte, eight bytes
    // at a time (a stored state asks for the length of every key it reads).
    if (AsciiWordAt(utf8, i)) {
      units += 8;
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++units;
      ++i;
      continue;
    }
    units += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string_view CutToUtf16Length(std::string_view utf8, size_t units) {
  size_t taken = 0, end = 0;
  for (size_t i = 0; i < utf8.size();) {
    taken += DecodeUtf8(utf8, i) >= 0x10000 ? 2 : 1;
    // "a" followed by U+1F600, cut to 2 units: the second character brings the count to 3, so only
    // "a" is returned. `end` moves only after a whole character has fitted.
    if (taken > units) break;
    end = i;
  }
  return utf8.substr(0, end);
}

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace qv
