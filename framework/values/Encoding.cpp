/*
 * Converts bytes to and from base64, percent-encodes texts and normalises UTF-8. The base64
 * routines take an alphabet that holds both directions and write into the caller's buffer without
 * checking its capacity, so the caller must size it beforehand, as Base64Encode does for itself.
 * Both UTF-8 conversions share one normalising step and differ in the count they answer.
 */
#include "framework/values/Encoding.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/Format.h"
#include "platform/Text.h"

namespace qv {
namespace {

uint8_t Base64Value(const Base64Alphabet& alphabet, char c) {
  // As a signed char, a byte from 0x80 up would be negative; unsigned, it fails the range test and
  // counts as outside the alphabet.
  const auto code = static_cast<unsigned char>(c);
  return code < alphabet.values.size() ? alphabet.values[code] : kBase64NoValue;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Well-formed UTF-8 of the text up to its first zero byte.
std::string NormalisedUpToZero(std::string_view text) {
  const std::string_view kept = text.substr(0, text.find('\0'));
  // ASCII is well-formed as it is; names, read per item by the filters and
  // views, mostly are.
  if (std::all_of(kept.begin(), kept.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(kept);
  // Going through UTF-16 and back is what replaces malformed sequences.
  return Utf16ToUtf8(Utf8ToUtf16(kept));
}

}  // namespace

size_t Base64DecodeWithAlphabet(const Base64Alphabet& alphabet, std::string_view text,
                                uint8_t* target) {
  size_t written = 0;
  uint32_t group = 0;
  int sextets = 0;
  for (const char c : text) {
    const uint8_t value = Base64Value(alphabet, c);
    if (value == kBase64NoValue) break;
    group = (group << 6) | value;
    // Four 6-bit values fill 24 bits: "TWFu" gives 19, 22, 5, 46, which is 0x4D616E, the bytes of
    // "Man".
    if (++sextets == 4) {
      target[written++] = static_cast<uint8_t>(group >> 16);
      target[written++] = static_cast<uint8_t>(group >> 8);
      target[written++] = static_cast<uint8_t>(group);
      group = 0;
      sextets = 0;
    }
  }
  // The partial group is shifted up as if it were full: "TQ" gives 0x4D0, shifted by 12 to
  // 0x4D0000, hence the byte 0x4D. A single left-over character carries only 6 bits and is
  // dropped.
  if (sextets >= 2) {
    group <<= 6 * (4 - sextets);
    target[written++] = static_cast<uint8_t>(group >> 16);
    if (sextets == 3) target[written++] = static_cast<uint8_t>(group >> 8);
  }
  target[written] = 0;
  return written;
}

}  // namespace qv

size_t Base64EncodeWithAlphabet(const qv::Base64Alphabet& alphabet, const void* bytes,
                                size_t length, char* target) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  const auto& chars = alphabet.chars;
  size_t written = 0;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    target[written++] = chars[group >> 18];
    target[written++] = chars[(group >> 12) & 0x3F];
    target[written++] = chars[(group >> 6) & 0x3F];
    target[written++] = chars[group & 0x3F];
  }
  // One or two remaining bytes are padded to four characters: "M" becomes "TQ==" and "Ma" becomes
  // "TWE=".
  if (const size_t rest = length - i; rest > 0) {
    const uint32_t group = (uint32_t(in[i]) << 16) | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
    target[written++] = chars[group >> 18];
    target[written++] = chars[(group >> 12) & 0x3F];
    target[written++] = rest == 2 ? chars[(group >> 6) & 0x3F] : '=';
    target[written++] = '=';
  }
  target[written] = '\0';
  return written;
}

std::unique_ptr<char[]> Base64Encode(const void* bytes, size_t length) {
  // Keeps length * 4 and the added 5 from wrapping round. For 10 bytes the buffer gets 18
  // characters, of which 16 and the terminator are used.
  if (length > (std::numeric_limits<size_t>::max() - 5) / 4) return nullptr;
  std::unique_ptr<char[]> text(new (std::nothrow) char[length * 4 / 3 + 5]);
  if (text) Base64EncodeWithAlphabet(qv::kBase64Standard, bytes, length, text.get());
  return text;
}

std::string UrlEncode(std::string_view text) {
  std::string out;
  // Reserves for the worst case, in which each byte becomes "%XX".
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (qv::IsUnreserved(byte)) {
      out += c;
    } else {
      out += '%';
      qv::AppendHexByte(out, byte);
    }
  }
  return out;
}

size_t CStringToUtf8(std::string_view text, std::string& target) {
  target = qv::NormalisedUpToZero(text);
  return target.size() + 1;
}

size_t Utf8ToCString(std::string_view utf8, std::string& target) {
  target = qv::NormalisedUpToZero(utf8);
  // The whole input size is answered even when the text was cut: the 3 bytes "ab" and a zero leave
  // "ab" and answer 3.
  return utf8.size();
}
