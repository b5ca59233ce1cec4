// Byte and text encodings: base64 over two alphabets, percent-encoding, and the
// UTF-8 normalisation of texts that leave or enter the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

inline constexpr uint8_t kBase64NoValue = 255;

struct Base64Alphabet {
  std::array<char, 64> chars{};
  // 6-bit value of each ASCII character; kBase64NoValue outside the alphabet ("=" included).
  std::array<uint8_t, 128> values{};
};

constexpr Base64Alphabet MakeBase64Alphabet(const char (&chars)[65]) {
  Base64Alphabet alphabet;
  alphabet.values.fill(kBase64NoValue);
  for (uint8_t i = 0; i < 64; ++i) {
    alphabet.chars[i] = chars[i];
    alphabet.values[static_cast<unsigned char>(chars[i])] = i;
  }
  return alphabet;
}

inline constexpr Base64Alphabet kBase64Standard =
    MakeBase64Alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
// Byte-buffer members in settings texts.
inline constexpr Base64Alphabet kBase64DotSlash =
    MakeBase64Alphabet("./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// Four characters give three bytes; decoding stops at the first character outside
// the alphabet (padding included) and keeps the bytes of the last partial group
// (two characters give one byte, three give two). The target must hold
// text.size() * 3 / 4 + 5 bytes; it is zero-terminated. Answers the byte count.
size_t Base64DecodeWithAlphabet(const Base64Alphabet& alphabet, std::string_view text,
                                uint8_t* target);

}  // namespace qv

// The target must hold length * 4 / 3 + 5 bytes; it is zero-terminated.
// Answers the number of characters written.
size_t Base64EncodeWithAlphabet(const qv::Base64Alphabet& alphabet, const void* bytes,
                                size_t length, char* target);
// Standard alphabet into a new buffer; null when memory runs out.
std::unique_ptr<char[]> Base64Encode(const void* bytes, size_t length);

// Copies A-Z, a-z, 0-9, "-", ".", "_" and "~"; every other byte (a zero byte too)
// becomes "%XX" with upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);

// Both conversions answer well-formed UTF-8: characters outside the basic plane
// are kept as 4-byte sequences, malformed input becomes U+FFFD.
// Stops at the first zero byte; answers the bytes written plus the terminating zero.
size_t CStringToUtf8(std::string_view text, std::string& target);
// The text is cut at its first zero character; answers the input bytes consumed.
size_t Utf8ToCString(std::string_view utf8, std::string& target);
