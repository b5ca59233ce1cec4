/*
 * Converts between UTF-8 and Windows-1252 with iconv, 256 bytes of output at a time. iconv moves
 * the input and output positions even when it stops early, so each round first appends what was
 * converted, then deals with the cause. The result is empty when the converter cannot be opened.
 */
#include "platform/Windows1252.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace qv {
namespace {

// The length of the UTF-8 sequence a lead byte starts; 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // 0x80 to 0xC1 and 0xF5 upwards start no valid sequence and count as stray.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string Utf8ToWindows1252(std::string_view utf8) {
  std::string result;
  iconv_t converter = iconv_open("WINDOWS-1252", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return result;
  result.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(buffer, static_cast<size_t>(out - buffer));
    // E2BIG means that the buffer is full; the next round goes on from where the input stopped.
    if (converted != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // Not representable, invalid or cut short: one "?" for the sequence.
    result.push_back('?');
    const size_t length = SequenceLength(static_cast<unsigned char>(*in));
    size_t skip = 1;
    // Skips real continuation bytes only: E2 82 41 gives "?" for the first two bytes and keeps the
    // "A".
    while (skip < length && skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
      ++skip;
    in += skip;
    inLeft -= skip;
  }
  iconv_close(converter);
  return result;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string result;
  iconv_t converter = iconv_open("UTF-8", "WINDOWS-1252");
  if (converter == reinterpret_cast<iconv_t>(-1)) return result;
  result.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
    result.append(buffer, static_cast<size_t>(out - buffer));
    if (converted != static_cast<size_t>(-1) || errno == E2BIG) continue;
    result.push_back('?');
    // Each character is one byte here, so skipping one is enough.
    ++in;
    --inLeft;
  }
  iconv_close(converter);
  return result;
}

}  // namespace qv
