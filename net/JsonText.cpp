#include "net/JsonText.h"

#include <cstdint>
#include <cstdio>

namespace qv {

std::string JsonEscaped(std::string_view utf8) {
  std::string escaped;
  escaped.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '"': escaped += "\\\""; break;
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default:
        // The cast keeps bytes from 0x80 up out of this branch, where a signed char would be
        // negative.
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
          escaped += code;
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string JsonEscapedAscii(std::string_view utf8) {
  const std::string escaped = JsonEscaped(utf8);
  std::string ascii;
  ascii.reserve(escaped.size());
  const auto unit = [&ascii](uint32_t value) {
    char code[16];
    std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(value & 0xFFFF));
    ascii += code;
  };
  for (size_t i = 0; i < escaped.size();) {
    const auto lead = static_cast<unsigned char>(escaped[i]);
    if (lead < 0x80) {
      ascii += escaped[i++];
      continue;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    uint32_t code = lead & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    for (size_t k = 1; k < length && i + k < escaped.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(escaped[i + k]) & 0x3F);
    i += length;
    // UTF-16 splits it in two: U+1F600 leaves 0xF600, whose high bits give D83D and low ten bits
    // DE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      unit(0xD800 + (code >> 10));
      unit(0xDC00 + (code & 0x3FF));
    } else {
      unit(code);
    }
  }
  return ascii;
}

}  // namespace qv
