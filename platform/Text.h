// UTF-8 is the one text encoding of the program; UTF-16 appears only where a
// byte view must be UTF-16LE (hashed or stored) and where lengths are counted
// in UTF-16 units.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

using CString = std::string;

// Malformed input (a stray continuation byte, a truncated or overlong
// sequence, an encoded surrogate, a lone surrogate unit) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are UTF-8 that reads back unchanged: no malformed
// sequence, no encoded surrogate.
bool IsValidUtf8(std::string_view text);

// The text as a log line, a message or a terminal may show it: each byte that
// is no part of valid UTF-8, and each control character (U+0000 to U+001F,
// U+007F, U+0080 to U+009F), written as \xNN of its bytes. A name holding a
// line end can then neither split a line nor make one of its own; the name
// itself stays as it is wherever it is used as a name.
std::string PrintableText(std::string_view text);

// Text stored as UTF-16LE bytes; an odd last byte is left out.
std::u16string Utf16FromLittleEndian(std::string_view bytes);

// Appends the UTF-8 form of one code point; surrogates and values past
// U+10FFFF are written as U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

// Number of UTF-16 units the text takes: the unit of every length "in characters".
size_t Utf16Length(std::string_view utf8);
// The longest start of the text that takes at most that many UTF-16 units; a
// character is never cut, so neither is a surrogate pair.
std::string_view CutToUtf16Length(std::string_view utf8, size_t units);

// -1, 0 or 1: the texts compared by their UTF-16 units, each taken unsigned.
int CompareUtf16Order(std::string_view left, std::string_view right);

// The parts one after another, made in one allocation. Where the first part
// is a temporary string, a chain of + meets a false array-bounds report of
// g++ 12 once the standard headers come precompiled; this does not.
template <typename... Parts>
std::string Concatenated(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  size_t size = 0;
  for (const std::string_view view : views) size += view.size();
  std::string whole;
  whole.reserve(size);
  for (const std::string_view view : views) whole.append(view);
  return whole;
}

// Identities are lower-cased in ASCII only, so they do not depend on a locale.
std::string AsciiLower(std::string_view text);

// Without the white space (blanks, tabs, line ends) at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace qv
